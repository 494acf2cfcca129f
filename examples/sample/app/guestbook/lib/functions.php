<?php
function add_entry(string $dir, string $name, string $text): void {
    $line = json_encode(['name' => $name, 'text' => $text, 'at' => time()]) . "\n";
    file_put_contents($dir . '/entries.jsonl', $line, FILE_APPEND | LOCK_EX);
}

function list_entries(string $dir): array {
    $file = $dir . '/entries.jsonl';
    if (!is_file($file)) return [];
    return array_map(fn($l) => json_decode($l, true), file($file, FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES));
}
