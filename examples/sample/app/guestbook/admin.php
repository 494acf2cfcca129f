<?php
require __DIR__ . '/config.php';
echo "Guestbook administration for " . htmlspecialchars(GB_TITLE) . "\n";
