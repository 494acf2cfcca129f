#!/usr/bin/env bash
# The actions page while 2,000 small files go up on five connections, under Xvfb with the GUI
# tests' settings (it makes its own screen when none is set).
# Usage: bench/wizard/run.sh [BUILD_DIR] [ROUNDS] [FILES] [SERVER_NICE]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-3}
files=${3:-2000}
server_nice=${4:-19}
if [ -z "${DISPLAY:-}" ]; then
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  NO_AT_BRIDGE=1 GDK_BACKEND=x11 GTK_THEME=Adwaita XDG_RUNTIME_DIR="$runtime" \
    exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$build" "$rounds" "$files" "$server_nice"
fi
cmake --build "$build" --target bench_wizard_upload -j2 >/dev/null
BENCH_LOCAL=${BENCH_LOCAL:-0} BENCH_FILE_KB=${BENCH_FILE_KB:-0} BENCH_ROUNDS=$rounds BENCH_FILES=$files BENCH_SERVER_NICE=$server_nice \
  "$build/bench/wizard/bench_wizard_upload" --gtest_brief=1
