#!/usr/bin/env bash
# The whole unattended installation (tarvolo-install: account check, web address, upload,
# post-install, clean-up) against `lftp mirror -R --parallel=5` of the same files to the same
# server, on Debian's vsftpd and on the test fixture's server, with no delay and with every
# reply 20 ms late. Usage: bench/install/run.sh [BUILD_DIR] [FILES] [ROUNDS]
# vsftpd needs root (it chroots the anonymous login); without root only the fixture runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
files=${2:-200}
rounds=${3:-3}
pack="$build/tools/pack/tarvolo-pack"
install="$build/tools/install/tarvolo-install"
[ -x "$pack" ] && [ -x "$install" ] || { echo "build tarvolo-pack and tarvolo-install first" >&2; exit 1; }
work=$(mktemp -d /tmp/tarvolo-bench-install.XXXXXX)
chmod 755 "$work"
pids=()
stop_all() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap 'stop_all; [ -n "${BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT

source "$root/bench/install/servers.sh"

# The application: FILES files of 0.5 KB of text in 10 folders, and the sample's helper scripts.
make_app "$files" 512
make_packages

kinds=(fixture)
[ -n "${BENCH_KINDS:-}" ] && read -r -a only <<<"$BENCH_KINDS"
if [ "$(id -u)" = 0 ] && [ -x /usr/sbin/vsftpd ]; then kinds=(vsftpd fixture); else echo "(not root: vsftpd skipped)"; fi
[ -n "${only:-}" ] && kinds=("${only[@]}")
echo "package: $files files of 0.5 KB in 10 folders; $rounds rounds each"
echo "checks: ftp = account check only (no page needs the web server); web = also the web test"
printf '%-8s %6s %-6s %-26s %-26s %s\n' server delay checks "tarvolo-install (whole), s" "lftp mirror -R -P 5, s" "median ratio"
for kind in "${kinds[@]}"; do
  for delay in 0 20; do
   for checks in ftp web; do
    start_server "$kind" "$delay"
    a=(); b=()
    for _ in $(seq "$rounds"); do
      clear_www; a+=("$(ours --upload-mode files)"); ok_a=$(same)
      clear_www; b+=("$(theirs)"); ok_b=$(same)
    done
    ma=$(printf '%s\n' "${a[@]}" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
    mb=$(printf '%s\n' "${b[@]}" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
    printf '%-8s %4s ms %-6s %-26s %-26s %.2fx  (%s, %s)\n' "$kind" "$delay" "$checks" \
      "$(printf '%.2f ' "${a[@]}")" "$(printf '%.2f ' "${b[@]}")" "$(awk -v a="$ma" -v b="$mb" 'BEGIN {print a / b}')" "$ok_a" "$ok_b"
    stop_all; pids=()
   done
  done
done
