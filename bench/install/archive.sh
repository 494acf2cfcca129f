#!/usr/bin/env bash
# The package sent as one archive and unpacked on the server against the per-file upload and
# `lftp mirror -R --parallel=5`: the whole unattended installation (tarvolo-install with the
# web test, which the archive needs) on the fixture FTP server with every reply DELAY ms late,
# served by PHP's built-in server as the same user. Two packages: FILES small files, and a few
# large ones. Usage: bench/install/archive.sh [BUILD_DIR] [FILES 2000] [ROUNDS 3] [DELAY 20]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
files=${2:-2000}
rounds=${3:-3}
delay=${4:-20}
pack="$build/tools/pack/tarvolo-pack"
install="$build/tools/install/tarvolo-install"
[ -x "$pack" ] && [ -x "$install" ] || { echo "build tarvolo-pack and tarvolo-install first" >&2; exit 1; }
work=$(mktemp -d /tmp/tarvolo-bench-archive.XXXXXX)
chmod 755 "$work"
pids=()
stop_all() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap 'stop_all; [ -n "${BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT

source "$root/bench/install/servers.sh"
checks=web
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# One package ($1 files of $2 bytes): each round four runs on an emptied www/, every tree
# compared with the source: tarvolo-install with --upload-mode auto (the default; the package
# asks for the archive) and archive, file by file, and lftp. Prints which way auto took.
bench() {
  make_app "$1" "$2"
  make_packages
  start_server fixture "$delay"
  local u=() a=() f=() l=() ok=identical way
  for _ in $(seq "$rounds"); do
    clear_www; u+=("$(ours)"); [ "$(same)" = identical ] || ok=DIFFERENT
    way=$(grep -o "Upload as one archive\|Upload file by file" "$(ls -t "$work"/logs/* | head -1)" | head -1)
    clear_www; a+=("$(ours --upload-mode archive)"); [ "$(same)" = identical ] || ok=DIFFERENT
    grep -q "unpacked on the server" "$(ls -t "$work"/logs/* | head -1)" \
      || { echo "the archive run did not unpack on the server" >&2; exit 1; }
    clear_www; f+=("$(ours --upload-mode files)"); [ "$(same)" = identical ] || ok=DIFFERENT
    clear_www; l+=("$(theirs)"); [ "$(same)" = identical ] || ok=DIFFERENT
  done
  local mu ma mf ml
  mu=$(median "${u[@]}"); ma=$(median "${a[@]}"); mf=$(median "${f[@]}"); ml=$(median "${l[@]}")
  printf '%-14s %-17s %-17s %-17s %-17s %5.1fx %5.1fx  (%s; auto: %s)\n' "$1 x $2 B" \
    "$(printf '%.2f ' "${u[@]}")" "$(printf '%.2f ' "${a[@]}")" "$(printf '%.2f ' "${f[@]}")" \
    "$(printf '%.2f ' "${l[@]}")" "$(awk -v a="$mu" -v b="$mf" 'BEGIN {print b / a}')" \
    "$(awk -v a="$mu" -v b="$ml" 'BEGIN {print b / a}')" "$ok" "$way"
  stop_all; pids=()
}

echo "fixture FTP server, every reply $delay ms late; tarvolo-install with the web test; $rounds rounds"
echo "auto: the default mode; the ratios are file by file and lftp over auto"
printf '%-14s %-17s %-17s %-17s %-17s %6s %6s\n' package "auto, s" "archive, s" "file by file, s" "lftp -P 5, s" "files/" "lftp/"
bench "$files" 512
bench 5 4000000

# An archive big enough to go up in parts, on a server that holds each data connection to
# RATE KB/s (BENCH_RATE, default 2000): the archive way on 5 connections (in parts, joined by
# the script) against the same on 1 connection (one part).
rate=${BENCH_RATE:-2000}
make_app 400 40000
make_packages
start_server fixture "$delay" "$rate"
p5=() p1=() ok=identical
for _ in $(seq "$rounds"); do
  clear_www; p5+=("$(ours --upload-mode archive)"); [ "$(same)" = identical ] || ok=DIFFERENT
  parts=$(grep -o "in [0-9]* parts" "$(ls -t "$work"/logs/* | head -1)" | head -1)
  clear_www; p1+=("$(ours --upload-mode archive --connections 1)"); [ "$(same)" = identical ] || ok=DIFFERENT
done
echo
echo "400 x 40000 B, each data connection at most $rate KB/s, archive way ($parts on 5 connections)"
printf '5 connections: %s s; 1 connection: %s s; %.1fx (%s)\n' "$(printf '%.2f ' "${p5[@]}")" \
  "$(printf '%.2f ' "${p1[@]}")" "$(awk -v a="$(median "${p5[@]}")" -v b="$(median "${p1[@]}")" 'BEGIN {print b / a}')" "$ok"
stop_all; pids=()
