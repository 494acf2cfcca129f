#!/usr/bin/env bash
# The folder browser opening a folder of 1,000 subfolders, under Xvfb with the GUI tests'
# settings (it makes its own screen when none is set).
# Usage: bench/browser/run.sh [BUILD_DIR] [ROUNDS] [SUBFOLDERS] [SERVER_NICE]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
subfolders=${3:-1000}
server_nice=${4:-19}
if [ -z "${DISPLAY:-}" ]; then
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  NO_AT_BRIDGE=1 GDK_BACKEND=x11 GTK_THEME=Adwaita XDG_RUNTIME_DIR="$runtime" \
    exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$build" "$rounds" "$subfolders" "$server_nice"
fi
cmake --build "$build" --target bench_ftp_browser -j2 >/dev/null
"$build/bench/browser/bench_ftp_browser" "$rounds" "$subfolders" "$server_nice"
