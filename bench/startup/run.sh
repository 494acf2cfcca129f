#!/usr/bin/env bash
# From running an installation executable to the wizard on screen: the sample package and a
# ~200 MB package, each built with the stub in front and run as a program, ROUNDS times.
# Without a display it makes its own with xvfb-run.
# Usage: bench/startup/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
if [ -z "${DISPLAY:-}" ]; then
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  NO_AT_BRIDGE=1 GDK_BACKEND=x11 GTK_THEME=Adwaita XDG_RUNTIME_DIR="$runtime" \
    exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$build" "$rounds"
fi
cmake --build "$build" --target tarvolo-driver tarvolo-stub tarvolo-pack -j2 >/dev/null
sample="$root/examples/sample"
work=$(mktemp -d /tmp/tv_bench_startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state" TARVOLO_RECORD_USER_DIR="$work/records"
export PATH="$build/src/ui:$PATH"

pack() {  # FROM OUT
  "$build/tools/pack/tarvolo-pack" build --from "$1" --info "$sample/PACKAGE.json" \
    --locale-files "$sample/locale-files" --stub "$build/tools/stub/tarvolo-stub" --out "$2"
}

pack "$sample/app" "$work/guestbook-setup"
# The sample's files plus 200 files of 1 MiB of random bytes: a package of about 200 MB (random
# data does not compress).
cp -r "$sample/app" "$work/big"
mkdir -p "$work/big/guestbook/media"
for i in $(seq 0 199); do head -c 1048576 /dev/urandom >"$work/big/guestbook/media/f$i.bin"; done
pack "$work/big" "$work/big-setup"

now_ms() { date +%s%3N; }

# Runs a command; prints the milliseconds until a window of this title is viewable.
one_round() {  # TITLE COMMAND...
  local title=$1 start stub driver ms=""
  shift
  start=$(now_ms)
  "$@" 2>/dev/null &
  stub=$!
  for _ in $(seq 1000); do
    if xwininfo -name "$title" 2>/dev/null | grep -q "IsViewable"; then
      ms=$(( $(now_ms) - start ))
      break
    fi
    sleep 0.005
  done
  # The stub's driver, or the driver itself when it was started directly.
  driver=$(cat "/proc/$stub/task/$stub/children" 2>/dev/null || true)
  kill ${driver:-$stub} 2>/dev/null || true
  wait "$stub" 2>/dev/null || true
  echo "${ms:-timeout}"
}

for setup in "$work/guestbook-setup" "$work/big-setup"; do
  size=$(stat -c %s "$setup")
  times=()
  for _ in $(seq "$rounds"); do times+=("$(one_round "Installation - Guestbook" "$setup")"); done
  printf '%-16s %10d bytes: %s ms\n' "$(basename "$setup")" "$size" "${times[*]}"
done
# The toolkit's own floor: the driver showing only a message box (a wrong command line).
times=()
for _ in $(seq "$rounds"); do times+=("$(one_round "Setup" "$build/src/ui/tarvolo-driver" x)"); done
printf '%-16s %16s: %s ms\n' "message box only" "" "${times[*]}"
