<?php
// Utility helper: the installer pings it to find the web address of the work folder.
$cmd = isset($_GET['cmd']) ? $_GET['cmd'] : '';
echo $cmd === 'ping' ? 'pong' : '';
