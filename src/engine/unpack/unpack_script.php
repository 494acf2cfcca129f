<?php
// Unpacks the package's files, uploaded beside this script as one tar.gz archive, into the
// package folder: the parent of this script's folder. The installer writes this script for one
// run and removes it (and the archive) when the upload ends; its random token is in both file
// names and every request must carry it, so nobody else can make it do anything.
//
//   ?token=T&step=probe      writes the file tarvolo-owner-<token>.txt beside this script, which
//                            the installer then tries to change and delete over FTP (are the
//                            files PHP writes the FTP account's?); answers "OK" when PHP reads
//                            gzip, else "ERR"
//   ?token=T&step=unprobe    deletes that file again
//   ?token=T&step=list       reads the whole archive and writes nothing
//   ?token=T&step=unpack&from=N&max=K[&at=A][&perms=server]
//                            unpacks entries N, N+1, ... (at most K, and fewer when it has run
//                            a few seconds, so that no host's time limit cuts a request off);
//                            A, from the last NEXT, is where entry N starts in the unpacked
//                            stream, so that a batch need not read its way there entry by entry
//
// Reply, one line each: "D <new> <path>" per folder, "F <new> <size> <crc32> <path>" per file
// (path rawurlencoded and relative to the package folder; new 1 when this request created it;
// crc32 of the bytes read, eight hex digits; "P <path>" for a missing parent folder it made),
// then "NEXT <entry> <where it starts>" when entries are left or
// "END <entries>" at the archive's end. A refusal or failure ends the reply with "ERR <why>".
$tv_token = '__TARVOLO_TOKEN__';
$tv_archive = __DIR__ . '/tarvolo-files-' . $tv_token . '.tar.gz';
$tv_target = dirname(__DIR__);

header('Content-Type: text/plain; charset=utf-8');
header('Cache-Control: no-store');
if (!isset($_GET['token']) || !is_string($_GET['token']) || !hash_equals($tv_token, $_GET['token'])) {
    http_response_code(403);
    echo "ERR token\n";
    return;
}
$step = isset($_GET['step']) ? $_GET['step'] : '';
if ($step === 'probe' || $step === 'unprobe') {
    $probe = __DIR__ . '/tarvolo-owner-' . $tv_token . '.txt';
    if ($step === 'unprobe') {
        if (is_file($probe) && !is_link($probe)) @unlink($probe);
        echo "OK\n";
    } elseif (!function_exists('gzopen')) {
        echo "ERR no zlib\n";
    } elseif (@file_put_contents($probe, 'tarvolo') === false) {
        echo "ERR cannot write\n";
    } else {
        echo "OK\n";
    }
    return;
}
if ($step !== 'list' && $step !== 'unpack') {
    http_response_code(400);
    echo "ERR step\n";
    return;
}
$from = isset($_GET['from']) ? (int)$_GET['from'] : 0;
$max = isset($_GET['max']) ? (int)$_GET['max'] : 0;
$at = isset($_GET['at']) ? (int)$_GET['at'] : 0;
$server_perms = isset($_GET['perms']) && $_GET['perms'] === 'server';
if ($from < 0 || $max < 0 || $at < 0 || ($at > 0 && $from === 0)) {
    http_response_code(400);
    echo "ERR range\n";
    return;
}
@set_time_limit(0);
ignore_user_abort(false);
umask(022);

function tv_fail($why) {
    echo 'ERR ' . $why . "\n";
    exit;
}

// The entry's path below the package folder: its first folder is the package folder itself
// ("" for that folder). Anything that could land elsewhere is refused.
function tv_relative($name) {
    if ($name === '' || preg_match('/[\x00-\x1f\x7f\\\\]/', $name)) return false;
    if ($name[0] === '/' || preg_match('/^[A-Za-z]:/', $name)) return false;
    $parts = array();
    foreach (explode('/', $name) as $part) {
        if ($part === '' || $part === '.') continue;
        if ($part === '..') return false;
        $parts[] = $part;
    }
    if (!$parts) return false;
    array_shift($parts);
    return implode('/', $parts);
}

// Every folder above $rel is a real folder, made when missing (and reported as "P <path>", which
// is not an entry of the archive); a link anywhere on the way is refused.
function tv_parents($rel) {
    global $tv_target;
    $path = $tv_target;
    $parts = explode('/', $rel);
    array_pop($parts);
    $done = array();
    foreach ($parts as $part) {
        $done[] = $part;
        $path .= '/' . $part;
        clearstatcache(true, $path);
        if (is_link($path)) tv_fail('link on the way: ' . rawurlencode(implode('/', $done)));
        if (is_dir($path)) continue;
        if (file_exists($path) || !@mkdir($path, 0755)) {
            tv_fail('cannot make folder ' . rawurlencode(implode('/', $done)));
        }
        echo 'P ' . rawurlencode(implode('/', $done)) . "\n";
    }
}

function tv_octal($field) {
    $field = trim($field, " \0");
    if ($field === '' ) return 0;
    if (!preg_match('/^[0-7]{1,12}$/', $field)) return false;
    return octdec($field);
}

function tv_read($gz, $n) {
    $out = '';
    while (strlen($out) < $n) {
        $part = gzread($gz, min(65536, $n - strlen($out)));
        if ($part === false || $part === '') return false;
        $out .= $part;
    }
    return $out;
}

// Reads `size` bytes of entry data (and its padding), handing each piece to $sink.
function tv_data($gz, $size, $sink) {
    $left = $size;
    while ($left > 0) {
        $part = gzread($gz, min(65536, $left));
        if ($part === false || $part === '') tv_fail('archive cut short');
        $left -= strlen($part);
        $sink($part);
    }
    $pad = (512 - $size % 512) % 512;
    if ($pad > 0 && tv_read($gz, $pad) === false) tv_fail('archive cut short');
}

// The next entry: array(name, type, mode, size), or null at the archive's end.
function tv_next($gz) {
    $long = null;
    for (;;) {
        $h = tv_read($gz, 512);
        if ($h === false) tv_fail('archive cut short');
        if (trim($h, "\0") === '') return null;
        $sum = 0;
        for ($i = 0; $i < 512; $i++) $sum += ($i >= 148 && $i < 156) ? 32 : ord($h[$i]);
        if (tv_octal(substr($h, 148, 8)) !== $sum) tv_fail('damaged header');
        $size = tv_octal(substr($h, 124, 12));
        $mode = tv_octal(substr($h, 100, 8));
        if ($size === false || $mode === false || $size > 0x7fffffff) tv_fail('damaged header');
        $type = $h[156];
        $name = rtrim(substr($h, 0, 100), "\0");
        $name = ($p = strpos($name, "\0")) !== false ? substr($name, 0, $p) : $name;
        if (substr($h, 257, 5) === 'ustar') {
            $prefix = substr($h, 345, 155);
            $prefix = ($p = strpos($prefix, "\0")) !== false ? substr($prefix, 0, $p) : $prefix;
            if ($prefix !== '') $name = $prefix . '/' . $name;
        }
        if ($type === 'L' || $type === 'x') {
            if ($size > 65536) tv_fail('damaged header');
            $text = '';
            tv_data($gz, $size, function ($part) use (&$text) { $text .= $part; });
            if ($type === 'L') {
                $long = ($p = strpos($text, "\0")) !== false ? substr($text, 0, $p) : $text;
            } elseif (preg_match('/(?:^|\n)\d+ path=([^\n]*)\n/', $text, $m)) {
                $long = $m[1];
            }
            continue;
        }
        if ($type === 'g') {
            tv_data($gz, $size, function ($part) {});
            continue;
        }
        if ($long !== null) $name = $long;
        return array($name, $type, $mode, $size);
    }
}

if (!is_file($tv_archive) || is_link($tv_archive)) tv_fail('no archive');
$gz = gzopen($tv_archive, 'rb');
if ($gz === false) tv_fail('cannot open the archive');
$started = microtime(true);
$index = 0;
$written = 0;
// A wrong place only gives headers that fail their checksum.
if ($step === 'unpack' && $at > 0) {
    if (gzseek($gz, $at) !== 0) tv_fail('archive cut short');
    $index = $from;
}
for (;;) {
    $start = gztell($gz);
    if (($entry = tv_next($gz)) === null) break;
    list($name, $type, $mode, $size) = $entry;
    $rel = tv_relative($name);
    if ($rel === false) tv_fail('refused name ' . rawurlencode($name));
    $folder = $type === '5';
    if (!$folder && $type !== '0' && $type !== "\0") {
        tv_fail('refused entry type ' . rawurlencode($type) . ' of ' . rawurlencode($name));
    }
    if ($folder && $size !== 0) tv_fail('damaged header');
    if (!$folder && $rel === '') tv_fail('refused file outside the top folder ' . rawurlencode($name));
    $act = $step === 'unpack' && $index >= $from;
    // Every batch writes at least one entry, so that the next always starts further on.
    if ($act && $written > 0 && (($max > 0 && $written >= $max) || microtime(true) - $started > 5)) {
        echo 'NEXT ' . $index . ' ' . $start . "\n";
        exit;
    }
    // Set-id bits stay off; the sticky bit is the packager's mark of a mode set on purpose.
    $wanted = ($server_perms && !($mode & 01000)) ? null : ($mode & 0777);
    if ($folder) {
        if ($act && $rel !== '') {
            tv_parents($rel);
            $path = $tv_target . '/' . $rel;
            clearstatcache(true, $path);
            if (is_link($path) || (file_exists($path) && !is_dir($path))) {
                tv_fail('not a folder: ' . rawurlencode($rel));
            }
            $new = !is_dir($path);
            if ($new && !@mkdir($path, 0755)) tv_fail('cannot make folder ' . rawurlencode($rel));
            if ($wanted !== null) @chmod($path, $wanted);
            echo 'D ' . ($new ? 1 : 0) . ' ' . rawurlencode($rel) . "\n";
        } elseif (!$act && $step === 'list' && $rel !== '') {
            echo 'D 0 ' . rawurlencode($rel) . "\n";
        }
        if ($act) $written++;
        $index++;
        continue;
    }
    $crc = hash_init('crc32b');
    if ($act) {
        tv_parents($rel);
        $path = $tv_target . '/' . $rel;
        clearstatcache(true, $path);
        if (is_link($path) || is_dir($path)) tv_fail('not a file: ' . rawurlencode($rel));
        $new = !file_exists($path);
        // Whole or not at all: the data goes under a new name that then replaces the file.
        $temp = dirname($path) . '/.' . basename($path) . '.' . substr($tv_token, 0, 8) . '.part';
        $out = @fopen($temp, 'xb');
        if ($out === false) tv_fail('cannot write ' . rawurlencode($rel));
        $ok = true;
        tv_data($gz, $size, function ($part) use ($crc, $out, &$ok) {
            hash_update($crc, $part);
            if ($ok && fwrite($out, $part) !== strlen($part)) $ok = false;
        });
        if (!fclose($out) || !$ok || !@rename($temp, $path)) {
            @unlink($temp);
            tv_fail('cannot write ' . rawurlencode($rel));
        }
        if ($wanted !== null) @chmod($path, $wanted);
        echo 'F ' . ($new ? 1 : 0) . ' ' . $size . ' ' . hash_final($crc) . ' ' . rawurlencode($rel) . "\n";
        $written++;
    } else {
        tv_data($gz, $size, function ($part) use ($crc, $step) {
            if ($step === 'list') hash_update($crc, $part);
        });
        if ($step === 'list') {
            echo 'F 0 ' . $size . ' ' . hash_final($crc) . ' ' . rawurlencode($rel) . "\n";
        }
    }
    $index++;
}
// The gzip trailer's checksum is checked only once its last bytes are read.
while (!gzeof($gz)) {
    $rest = gzread($gz, 65536);
    if ($rest === false) tv_fail('archive damaged');
    if ($rest === '') break;
}
gzclose($gz);
echo 'END ' . $index . "\n";
