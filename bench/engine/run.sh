#!/usr/bin/env bash
# install_local vs `tar -xzf` of the same section, same run, empty target each time.
# Usage: bench/engine/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
rounds=${2:-3}
cmake --build "$build" --target bench_install_local -j2 >/dev/null
bin=$build/bench/engine/bench_install_local
work=$(mktemp -d /tmp/tv_bench_engine.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bin" gen "$work"
for i in $(seq "$rounds"); do
  rm -rf "$work/t" "$work/o"; mkdir "$work/t" "$work/o"; sync
  /usr/bin/time -f "tar -xzf:      %e s wall, %M KB peak" tar -xzf "$work/files.tar.gz" -C "$work/t"
  /usr/bin/time -f "install_local: %e s wall, %M KB peak" "$bin" install "$work/setup.exe" "$work/o"
  diff -r "$work/t/app" "$work/o/app" >/dev/null && echo "round $i: trees identical"
done
