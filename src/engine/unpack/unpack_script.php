<?php
// Unpacks the package's files, uploaded beside this script as one archive (tar.gz, or ZIP with
// stored or deflated entries), into the package folder: the parent of this script's folder. The installer writes this script for one
// run and removes it (and the archive) when the upload ends; its random token is in both file
// names and every request must carry it, so nobody else can make it do anything.
//
//   ?token=T&step=probe      writes the file tarvolo-owner-<token>.txt beside this script, which
//                            the installer then tries to change and delete over FTP (are the
//                            files PHP writes the FTP account's?); answers "OK" when PHP reads
//                            the archive's form (zlib), else "ERR"
//   ?token=T&step=unprobe    deletes that file again
//   ?token=T&step=join&parts=N
//                            joins the archive sent in N parts (its name + ".part0" ...) into
//                            the archive, then removes the parts; answers "OK <bytes>"
//   ?token=T&step=list       reads the whole archive and writes nothing
//   ?token=T&step=unpack&from=N&max=K[&at=A][&perms=server]
//                            unpacks entries N, N+1, ... (at most K, and fewer when it has run
//                            a few seconds, so that no host's time limit cuts a request off);
//                            A, from the last NEXT, is where entry N starts in the unpacked
//                            stream (ZIP: its central directory record), so that a batch need
//                            not read its way there entry by entry
//
// Reply, one line each: "D <new> <path>" per folder, "F <new> <size> <crc32> <path>" per file
// (path rawurlencoded and relative to the package folder; new 1 when this request created it;
// crc32 of the bytes read, eight hex digits; "P <path>" for a missing parent folder it made),
// then "NEXT <entry> <where it starts>" when entries are left or
// "END <entries>" at the archive's end. A refusal or failure ends the reply with "ERR <why>".
$tv_token = '__TARVOLO_TOKEN__';
$tv_zip = '__TARVOLO_FORM__' === 'zip';
$tv_archive = __DIR__ . '/tarvolo-files-' . $tv_token . ($tv_zip ? '.zip' : '.tar.gz');
$tv_target = dirname(__DIR__);
$tv_temp = null;  // the file being written, removed when the request fails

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
    } elseif (!function_exists($tv_zip ? 'inflate_init' : 'gzopen')) {
        echo "ERR no zlib\n";
    } elseif (@file_put_contents($probe, 'tarvolo') === false) {
        echo "ERR cannot write\n";
    } else {
        echo "OK\n";
    }
    return;
}
if ($step === 'join') {
    $parts = isset($_GET['parts']) ? (int)$_GET['parts'] : 0;
    if ($parts < 1 || $parts > 64) {
        http_response_code(400);
        echo "ERR parts\n";
        return;
    }
    @set_time_limit(0);
    // Whole or not at all: the parts stay until the joined archive has its name.
    $temp = $tv_archive . '.joining';
    $tv_temp = $temp;
    $out = @fopen($temp, 'xb');
    if ($out === false) tv_fail('cannot write the archive');
    $bytes = 0;
    for ($i = 0; $i < $parts; $i++) {
        $part = $tv_archive . '.part' . $i;
        if (!is_file($part) || is_link($part) || ($in = @fopen($part, 'rb')) === false) {
            fclose($out);
            tv_fail('no part ' . $i);
        }
        $copied = stream_copy_to_stream($in, $out);
        fclose($in);
        if ($copied === false || $copied !== filesize($part)) {
            fclose($out);
            tv_fail('cannot write the archive');
        }
        $bytes += $copied;
    }
    if (!fclose($out) || is_link($tv_archive) || !@rename($temp, $tv_archive)) tv_fail('cannot write the archive');
    $tv_temp = null;
    for ($i = 0; $i < $parts; $i++) @unlink($tv_archive . '.part' . $i);
    echo 'OK ' . $bytes . "\n";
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
    global $tv_temp;
    if ($tv_temp !== null) @unlink($tv_temp);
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

function tv_u16($b, $at) { return ord($b[$at]) | ord($b[$at + 1]) << 8; }
function tv_u32($b, $at) { return tv_u16($b, $at) | tv_u16($b, $at + 2) << 16; }

// A ZIP archive through its central directory: array(file, first record, end of records,
// entry count). ZIP64, split and encrypted archives are refused.
function tv_zip_open($file) {
    $f = fopen($file, 'rb');
    if ($f === false) tv_fail('cannot open the archive');
    $length = filesize($file);
    $tail_at = max(0, $length - 65557);
    fseek($f, $tail_at);
    $tail = fread($f, $length - $tail_at);
    $end = strrpos($tail, "PK\x05\x06");
    if ($end === false || strlen($tail) - $end < 22) tv_fail('no central directory');
    $count = tv_u16($tail, $end + 10);
    $size = tv_u32($tail, $end + 12);
    $at = tv_u32($tail, $end + 16);
    if (tv_u16($tail, $end + 4) !== 0 || $count !== tv_u16($tail, $end + 8)) tv_fail('split archive');
    if ($count === 0xffff || $size === 0xffffffff || $at === 0xffffffff) tv_fail('ZIP64 archive');
    if ($at + $size > $tail_at + $end) tv_fail('damaged central directory');
    return array($f, $at, $at + $size, $count);
}

// The ZIP entry whose central record starts at $at: array(name, type, mode, size, crc, method,
// packed size, local header, next record).
function tv_zip_entry($f, $at, $end) {
    if ($at + 46 > $end || fseek($f, $at) !== 0) tv_fail('damaged central directory');
    $h = fread($f, 46);
    if (strlen($h) !== 46 || substr($h, 0, 4) !== "PK\x01\x02") tv_fail('damaged central directory');
    $flags = tv_u16($h, 8);
    $method = tv_u16($h, 10);
    $crc = tv_u32($h, 16);
    $packed = tv_u32($h, 20);
    $size = tv_u32($h, 24);
    $name_length = tv_u16($h, 28);
    $next = $at + 46 + $name_length + tv_u16($h, 30) + tv_u16($h, 32);
    if ($next > $end) tv_fail('damaged central directory');
    $name = $name_length > 0 ? fread($f, $name_length) : '';
    if (strlen($name) !== $name_length) tv_fail('damaged central directory');
    if ($flags & 1) tv_fail('encrypted entry ' . rawurlencode($name));
    if ($method !== 0 && $method !== 8) tv_fail('compression method ' . $method . ' of ' . rawurlencode($name));
    if ($packed === 0xffffffff || $size === 0xffffffff || $size > 0x7fffffff) tv_fail('ZIP64 entry');
    $folder = substr($name, -1) === '/';
    $attributes = tv_u32($h, 38);
    if ((tv_u16($h, 4) >> 8) === 3) {  // made on Unix: the mode and type are in the attributes
        $mode = $attributes >> 16;
        $kind = $mode & 0170000;
        if ($kind === 0040000) {
            $folder = true;
        } elseif ($kind !== 0 && !($kind === 0100000 && !$folder)) {
            return array($name, $kind === 0120000 ? '2' : '?', $mode & 07777, $size, $crc, $method, $packed, 0, $next);
        }
        $mode &= 07777;
    } else {  // as the archive readers take an MS-DOS entry: read-only is its one mode bit
        $mode = $folder ? 0775 : 0664;
        if ($attributes & 1) $mode &= ~0222;
    }
    return array($name, $folder ? '5' : '0', $mode, $size, $crc, $method, $packed, tv_u32($h, 42), $next);
}

// The data of a ZIP entry, checked against its size and CRC-32, handed piece by piece to $sink.
function tv_zip_data($f, $e, $sink) {
    list($name, , , $size, $crc, $method, $packed, $local) = $e;
    if (fseek($f, $local) !== 0) tv_fail('archive cut short');
    $h = fread($f, 30);
    if (strlen($h) !== 30 || substr($h, 0, 4) !== "PK\x03\x04") tv_fail('damaged entry ' . rawurlencode($name));
    if (fseek($f, $local + 30 + tv_u16($h, 26) + tv_u16($h, 28)) !== 0) tv_fail('archive cut short');
    $inflate = $method === 8 ? inflate_init(ZLIB_ENCODING_RAW) : null;
    $check = hash_init('crc32b');
    $seen = 0;
    $left = $packed;
    while ($left > 0 || ($inflate !== null && $seen < $size)) {
        $part = $left > 0 ? fread($f, min(65536, $left)) : '';
        if ($part === false || ($left > 0 && $part === '')) tv_fail('archive cut short');
        $left -= strlen($part);
        if ($inflate !== null) {
            $part = @inflate_add($inflate, $part, $left > 0 ? ZLIB_SYNC_FLUSH : ZLIB_FINISH);
            if ($part === false) tv_fail('damaged entry ' . rawurlencode($name));
            if ($left === 0 && $part === '' && $seen < $size) tv_fail('damaged entry ' . rawurlencode($name));
        }
        $seen += strlen($part);
        if ($seen > $size) tv_fail('damaged entry ' . rawurlencode($name));
        hash_update($check, $part);
        if ($part !== '') $sink($part);
    }
    if ($seen !== $size || hexdec(hash_final($check)) !== $crc) tv_fail('damaged entry ' . rawurlencode($name));
}

if (!is_file($tv_archive) || is_link($tv_archive)) tv_fail('no archive');
$started = microtime(true);
$index = 0;
$written = 0;
// The archive as entries: $tv_next() gives array(name, type, mode, size) or null at the end,
// $tv_place the current entry's place to resume at, and $tv_data(size, sink) its data.
if ($tv_zip) {
    list($zf, $zat, $zend, $zcount) = tv_zip_open($tv_archive);
    if ($step === 'unpack' && $at > 0) {
        // A wrong place only gives a record that fails its signature.
        if ($at < $zat || $at >= $zend) tv_fail('damaged central directory');
        $zat = $at;
        $index = $from;
    }
    $zentry = null;
    $tv_place = function () use (&$zat) { return $zat; };
    $tv_next = function () use ($zf, &$zat, $zend, $zcount, &$index, &$zentry) {
        if ($index >= $zcount) {
            if ($zat !== $zend) tv_fail('damaged central directory');
            return null;
        }
        $zentry = tv_zip_entry($zf, $zat, $zend);
        $zat = $zentry[8];
        return array_slice($zentry, 0, 4);
    };
    $tv_data = function ($size, $sink) use ($zf, &$zentry) { tv_zip_data($zf, $zentry, $sink); };
} else {
    $gz = gzopen($tv_archive, 'rb');
    if ($gz === false) tv_fail('cannot open the archive');
    // A wrong place only gives headers that fail their checksum.
    if ($step === 'unpack' && $at > 0) {
        if (gzseek($gz, $at) !== 0) tv_fail('archive cut short');
        $index = $from;
    }
    $tv_place = function () use ($gz) { return gztell($gz); };
    $tv_next = function () use ($gz) { return tv_next($gz); };
    $tv_data = function ($size, $sink) use ($gz) { tv_data($gz, $size, $sink); };
}
for (;;) {
    $start = $tv_place();
    if (($entry = $tv_next()) === null) break;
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
    // Set-id bits stay off; the sticky bit is the packager's mark of a mode set on purpose. A
    // ZIP's modes are not the package's (the upload file by file sets none either): the
    // server's own apply.
    $wanted = ($tv_zip || ($server_perms && !($mode & 01000))) ? null : ($mode & 0777);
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
        $tv_temp = $temp;
        $ok = true;
        $tv_data($size, function ($part) use ($crc, $out, &$ok) {
            hash_update($crc, $part);
            if ($ok && fwrite($out, $part) !== strlen($part)) $ok = false;
        });
        if (!fclose($out) || !$ok || !@rename($temp, $path)) {
            tv_fail('cannot write ' . rawurlencode($rel));
        }
        $tv_temp = null;
        if ($wanted !== null) @chmod($path, $wanted);
        echo 'F ' . ($new ? 1 : 0) . ' ' . $size . ' ' . hash_final($crc) . ' ' . rawurlencode($rel) . "\n";
        $written++;
    } else {
        if ($step === 'list' || !$tv_zip) {  // a tar stream is read through; ZIP data is skipped
            $tv_data($size, function ($part) use ($crc, $step) {
                if ($step === 'list') hash_update($crc, $part);
            });
        }
        if ($step === 'list') {
            echo 'F 0 ' . $size . ' ' . hash_final($crc) . ' ' . rawurlencode($rel) . "\n";
        }
    }
    $index++;
}
if (!$tv_zip) {
    // The gzip trailer's checksum is checked only once its last bytes are read.
    while (!gzeof($gz)) {
        $rest = gzread($gz, 65536);
        if ($rest === false) tv_fail('archive damaged');
        if ($rest === '') break;
    }
    gzclose($gz);
}
echo 'END ' . $index . "\n";
