<?php
// Setup helper: answers the installer's questions about this server's PHP.
$cmd = isset($_GET['cmd']) ? $_GET['cmd'] : '';
$work = __DIR__;
$flag = function ($b) { return $b ? '1' : '0'; };
switch ($cmd) {
case 'ping': echo 'pong'; break;
case 'uname': echo php_uname(); break;
case 'uname-m': echo php_uname('m'); break;
case 'extensions-dir': echo ini_get('extension_dir'); break;
case 'server-software': echo isset($_SERVER['SERVER_SOFTWARE']) ? $_SERVER['SERVER_SOFTWARE'] : ''; break;
case 'php-version': echo PHP_VERSION; break;
case 'can-write': echo $flag(is_writable($work)); break;
case 'thread-safe': echo $flag(PHP_ZTS); break;
case 'cgi': echo $flag(strpos(php_sapi_name(), 'cgi') !== false); break;
case 'debug': echo $flag(PHP_DEBUG); break;
case 'test-url-open': echo $flag(ini_get('allow_url_fopen')); break;
case 'test-gzip': echo $flag(function_exists('gzopen')); break;
case 'extension-dir-exists': echo $flag(is_dir(ini_get('extension_dir'))); break;
// The modes the FTP server gave a file it stored (this script) and a folder it made (the
// installer's mode test folder beside it): files the package leaves at those need no chmod.
case 'testmode':
  clearstatcache();
  $folder = $work . '/modetestdir';
  echo (fileperms(__FILE__) & 0777) . ':' . (is_dir($folder) ? (fileperms($folder) & 0777) : 0);
  break;
default: echo '0';
}
