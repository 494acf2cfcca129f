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

# One package ($1 files of $2 bytes): each round the three runs on an emptied www/, every tree
# compared with the source, and the archive runs' logs must say the server unpacked it.
bench() {
  make_app "$1" "$2"
  make_packages
  start_server fixture "$delay"
  local a=() f=() l=() ok=identical
  for _ in $(seq "$rounds"); do
    clear_www; a+=("$(ours --upload-mode archive)"); [ "$(same)" = identical ] || ok=DIFFERENT
    grep -q "unpacked on the server" "$work/ours.out" || { echo "the archive run did not unpack on the server" >&2; exit 1; }
    clear_www; f+=("$(ours --upload-mode files)"); [ "$(same)" = identical ] || ok=DIFFERENT
    clear_www; l+=("$(theirs)"); [ "$(same)" = identical ] || ok=DIFFERENT
  done
  local ma mf ml
  ma=$(median "${a[@]}"); mf=$(median "${f[@]}"); ml=$(median "${l[@]}")
  printf '%-16s %-20s %-20s %-20s %6.1fx %6.1fx  (%s)\n' "$1 x $2 B" "$(printf '%.2f ' "${a[@]}")" \
    "$(printf '%.2f ' "${f[@]}")" "$(printf '%.2f ' "${l[@]}")" \
    "$(awk -v a="$ma" -v b="$mf" 'BEGIN {print b / a}')" "$(awk -v a="$ma" -v b="$ml" 'BEGIN {print b / a}')" "$ok"
  stop_all; pids=()
}

echo "fixture FTP server, every reply $delay ms late; tarvolo-install with the web test; $rounds rounds"
printf '%-16s %-20s %-20s %-20s %7s %7s\n' package "archive, s" "file by file, s" "lftp -P 5, s" "files/" "lftp/"
bench "$files" 512
bench 5 4000000
