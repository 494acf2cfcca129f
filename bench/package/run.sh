#!/usr/bin/env bash
# Reader benchmark: walks every entry of a ~200 MB package-files section with the driver's
# readers and compares with `gzip -dc` (tar.gz form) and `unzip -p` (ZIP form) on the same
# section bytes. Best of 3 runs each; peak memory from /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
mb=${BENCH_MB:-200}
work=${BENCH_DIR:-$build/bench-package}
cmake --build "$build" --target tarvolo-pack package_reader_bench -j2 >/dev/null
mkdir -p "$work"

if [ ! -f "$work/app.stamp-$mb" ]; then
  rm -rf "$work/app" && mkdir -p "$work/app/site"
  # Half text-like (PHP sources and data that compress ~4:1), half incompressible bytes.
  python3 - "$work/app/site" "$mb" <<'PY'
import os, random, sys
root, mb = sys.argv[1], int(sys.argv[2])
rnd = random.Random(1)
words = [''.join(rnd.choice('abcdefghijklmnopqrstuvwxyz_') for _ in range(rnd.randint(2, 12))) for _ in range(5000)]
size, i = 512 * 1024, 0
total = mb * 1024 * 1024
while i * size < total:
    d = os.path.join(root, 'd%03d' % (i // 50))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, 'f%05d.%s' % (i, 'php' if i % 2 == 0 else 'bin')), 'wb') as f:
        if i % 2 == 0:
            out, n = [], 0
            while n < size:
                line = '$%s = %s(%d);\n' % (rnd.choice(words), rnd.choice(words), rnd.randint(0, 99999))
                out.append(line); n += len(line)
            f.write(''.join(out).encode()[:size])
        else:
            f.write(rnd.randbytes(size))
    i += 1
PY
  echo '{"package_name": "Bench"}' > "$work/PACKAGE.json"
  "$build/tools/pack/tarvolo-pack" build --from "$work/app" --info "$work/PACKAGE.json" --out "$work/tar.exe"
  "$build/tools/pack/tarvolo-pack" build --zip --from "$work/app" --info "$work/PACKAGE.json" --out "$work/zip.exe"
  for f in tar zip; do
    python3 - "$work/$f.exe" "$work/section.$f" <<'PY'
import struct, sys
with open(sys.argv[1], 'rb') as f:
    f.seek(-16, 2); t = struct.unpack('<4i', f.read(16)); f.seek(t[2]); data = f.read(t[3] - t[2])
open(sys.argv[2], 'wb').write(data)
PY
  done
  touch "$work/app.stamp-$mb"
fi

best() {  # best wall time of 3 runs of "$@", in seconds
  local b=""
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
    t=$(awk -v s="$s" -v e="$e" 'BEGIN { print e - s }')
    if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
  done
  printf '%.3f' "$b"
}
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }

reader="$build/bench/package/package_reader_bench"
t_tar=$(best "$reader" "$work/tar.exe")
t_gz=$(best sh -c "gzip -dc '$work/section.tar' > /dev/null")
t_zip=$(best "$reader" "$work/zip.exe")
t_unzip=$(best sh -c "unzip -p '$work/section.zip' > /dev/null")
m_tar=$(peak_kb "$reader" "$work/tar.exe")
m_zip=$(peak_kb "$reader" "$work/zip.exe")
echo "data: $(du -sm "$work/app" | cut -f1) MB in $(find "$work/app" -type f | wc -l) files;" \
     "tar.gz section $(( $(stat -c %s "$work/section.tar") / 1048576 )) MB, ZIP section $(( $(stat -c %s "$work/section.zip") / 1048576 )) MB"
printf 'tar reader   %6ss  gzip -dc %6ss  ratio %.2f  peak RSS %d KB\n' "$t_tar" "$t_gz" "$(awk -v a="$t_tar" -v b="$t_gz" 'BEGIN { print a / b }')" "$m_tar"
printf 'ZIP reader   %6ss  unzip -p %6ss  ratio %.2f  peak RSS %d KB\n' "$t_zip" "$t_unzip" "$(awk -v a="$t_zip" -v b="$t_unzip" 'BEGIN { print a / b }')" "$m_zip"

# The verify pass (the listing walk that checks the whole section before anything is written)
# against the tools' own integrity tests on the same bytes.
v_tar=$(best "$reader" --verify "$work/tar.exe")
v_gz=$(best gzip -t "$work/section.tar")
v_zip=$(best "$reader" --verify "$work/zip.exe")
v_unzip=$(best unzip -tqq "$work/section.zip")
printf 'tar verify   %6ss  gzip -t  %6ss  ratio %.2f\n' "$v_tar" "$v_gz" "$(awk -v a="$v_tar" -v b="$v_gz" 'BEGIN { print a / b }')"
printf 'ZIP verify   %6ss  unzip -t %6ss  ratio %.2f\n' "$v_zip" "$v_unzip" "$(awk -v a="$v_zip" -v b="$v_unzip" 'BEGIN { print a / b }')"
