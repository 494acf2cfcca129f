<?php
// Called once after the upload: prepares the data folder.
require __DIR__ . '/config.php';
if (!is_dir(GB_DATA_DIR)) mkdir(GB_DATA_DIR, 0777, true);
echo "OK\n";
