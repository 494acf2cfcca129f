<?php
// Edited by the installer's configuration tool.
define('GB_TITLE', 'Our guestbook');
define('GB_DATA_DIR', __DIR__ . '/data');
define('GB_ADMIN_PASSWORD_HASH', '');
