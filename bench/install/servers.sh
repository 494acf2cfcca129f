# The application, the servers, and the runs of tarvolo-install and lftp of the installation
# benchmarks; sourced by run.sh and archive.sh, which set root, work, pack, install and the
# pids array.

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_port() {
  for _ in $(seq 200); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.05; done
  echo "nothing answers on port $1" >&2; return 1
}
now() { date +%s.%N; }

# Starts the server kind ($1: vsftpd or fixture) on a fresh root with reply delay $2 ms;
# sets ftp_port (what the clients dial), ftp_user, ftp_pass, ftp_root.
start_server() {  # KIND DELAY [RATE]: RATE KB/s at most on each data connection (fixture only)
  local kind=$1 delay=$2 rate=${3:-0}
  ftp_root="$work/root-$kind-$delay"
  rm -rf "$ftp_root"; mkdir -p "$ftp_root/www"; chmod 755 "$ftp_root"
  local port; port=$(free_port)
  if [ "$kind" = vsftpd ]; then
    chown ftp:ftp "$ftp_root/www"
    mkdir -p "$work/empty"
    cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
local_enable=NO
no_anon_password=YES
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_world_readable_only=NO
anon_umask=022
anon_root=$ftp_root
secure_chroot_dir=$work/empty
pasv_enable=YES
max_clients=64
max_per_ip=64
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
CONF
    /usr/sbin/vsftpd "$work/vsftpd.conf" & pids+=($!)
    ftp_user=anonymous; ftp_pass=bench@example.com
  else
    /usr/bin/python3 "$root/tests/fixtures/ftpserver.py" --root "$ftp_root" --port "$port" --user bench \
      --password bench --delay-ms "$delay" --rate-kbps "$rate" --log "$work/fixture.log" >/dev/null & pids+=($!)
    ftp_user=bench; ftp_pass=bench
  fi
  wait_port "$port"
  ftp_port=$port
  if [ "$kind" = vsftpd ] && [ "$delay" != 0 ]; then
    local out="$work/proxy.out"
    /usr/bin/python3 "$root/bench/install/reply_delay.py" --server-port "$port" --delay-ms "$delay" ${BENCH_KEEP:+--log "$work/proxy-$delay-$RANDOM.log"} >"$out" & pids+=($!)
    for _ in $(seq 100); do grep -q PORT "$out" 2>/dev/null && break; sleep 0.05; done
    ftp_port=$(awk '/PORT/ {print $2}' "$out")
  fi
  web_port=$(free_port)
  php -S "127.0.0.1:$web_port" -t "$ftp_root" >/dev/null 2>&1 & pids+=($!)
  wait_port "$web_port"
}

clear_www() { find "$ftp_root/www" -mindepth 1 -delete; }

# lftp mirror -R --parallel=5 of $src/app/shop to www/shop; prints the seconds.
theirs() {
  local t0; t0=$(now)
  lftp -u "$ftp_user,$ftp_pass" -p "$ftp_port" \
    -e "mirror -R --parallel=5 $src/app/shop www/shop; quit" 127.0.0.1 >"$work/lftp.out" 2>&1 \
    || { cat "$work/lftp.out" >&2; exit 1; }
  awk -v a="$(now)" -v b="$t0" 'BEGIN {printf "%.3f", a - b}' 
}


# The application below $src/app/shop: $1 files of $2 bytes of random letters in 10 folders.
make_app() {
  src="$work/src"
  rm -rf "$src"; mkdir -p "$src/app/shop"
  /usr/bin/python3 - "$src/app/shop" "$1" "$2" <<'PY'
import os, random, string, sys
top, n, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
for i in range(n):
    d = os.path.join(top, "d%d" % (i % 10))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%d.php" % i), "w") as f:
        f.write("".join(rng.choices(string.ascii_letters, k=size)))
PY
}

# $work/setup-ftp.exe and setup-web.exe of $src/app with the sample's helper scripts: "ftp"
# needs no web server, "web" has a launch page, so the web test and the server probes run.
# The sample asks to be uploaded as one archive; --upload-mode of each run decides.
make_packages() {
  /usr/bin/python3 - "$root/examples/sample" "$work/PACKAGE.json" <<'PY'
import json, sys
sample, out = sys.argv[1], sys.argv[2]
j = json.load(open(sample + "/PACKAGE.json"))
for k in ["license", "readme", "intro_file", "images", "catalogs", "config_files", "manual_permissions", "modes"]:
    j.pop(k, None)
j.update({"archive_folder_name": "shop", "post_install_script_path": "", "launch_page_path": "",
          "intro_file_offered": False})
for k in ["utility_file_1", "utility_file_2", "setup_script", "encoded_test_file"]:
    j[k]["file"] = sample + "/" + j[k]["file"]
json.dump(j, open(out + "-ftp.json", "w"))
j["launch_page_path"] = "d0/f0.php"
json.dump(j, open(out + "-web.json", "w"))
PY
  for checks in ftp web; do
    "$pack" build --from "$src/app" --info "$work/PACKAGE.json-$checks.json" --out "$work/setup-$checks.exe" >/dev/null
  done
}

# tarvolo-install of setup-$checks.exe with the options given; prints the seconds. Its output
# stays in $work/ours.out.
ours() {
  local rec="$work/rec-$RANDOM$RANDOM"
  local t0; t0=$(now)
  TARVOLO_RECORD_USER_DIR="$rec" TARVOLO_FTP_PASSWORD="$ftp_pass" "$install" "$work/setup-$checks.exe" \
    --ftp-host 127.0.0.1 --ftp-port "$ftp_port" --ftp-user "$ftp_user" --ftp-dir www \
    --http-url "http://127.0.0.1:$web_port/www/" --log-dir "$work/logs" --yes "$@" \
    >"$work/ours.out" 2>&1 \
    || { cat "$work/ours.out" >&2; exit 1; }
  awk -v a="$(now)" -v b="$t0" 'BEGIN {printf "%.3f", a - b}'
}

same() { diff -r "$src/app/shop" "$ftp_root/www/shop" >/dev/null && echo identical || echo DIFFERENT; }
