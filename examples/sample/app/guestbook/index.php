<?php
// Guestbook: lists the entries and takes a new one.
require __DIR__ . '/config.php';
require __DIR__ . '/lib/functions.php';

if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    add_entry(GB_DATA_DIR, $_POST['name'] ?? '', $_POST['text'] ?? '');
}
echo "<h1>" . htmlspecialchars(GB_TITLE) . "</h1>\n";
foreach (list_entries(GB_DATA_DIR) as $e) {
    echo "<p><b>" . htmlspecialchars($e['name']) . "</b>: " . htmlspecialchars($e['text']) . "</p>\n";
}
