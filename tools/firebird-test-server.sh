#!/usr/bin/env bash
# The local Firebird server of the tests.
#
#   firebird-test-server.sh start     install the Debian Firebird 3 server if needed, start it on
#                                     loopback unless it runs, wait until it answers, write the env file
#   firebird-test-server.sh stop      stop the server that `start` started, wait until it is gone
#   firebird-test-server.sh restart   stop, then start
#   firebird-test-server.sh status    say whether the server answers (exit 0) or not (exit 1)
#   firebird-test-server.sh env-file  print the path of the env file that `start` wrote
#
# The env file (mode 0600) exports VU_FB_HOST, VU_FB_PORT, VU_FB_USER, VU_FB_PASSWORD_FILE (a file of
# mode 0600 that holds the SYSDBA password alone), VU_FB_DATA_DIR (the server's folder where tests may
# create databases) and VU_FB_SERVER_SCRIPT (this script). Root rights come from sudo when needed.
set -euo pipefail

script="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
host=127.0.0.1
port=3050
conf_dir=/etc/firebird/3.0
sysdba_file=$conf_dir/SYSDBA.password
data_dir=/var/lib/firebird/3.0/data/vu-tests
run_dir=/run/firebird3.0
guard_pid=$run_dir/vu-fbguard.pid
state_dir="${VU_FB_STATE_DIR:-${XDG_RUNTIME_DIR:-/tmp}/vu-firebird-test-$(id -u)}"
env_file=$state_dir/env
password_file=$state_dir/sysdba.password

die() { echo "firebird-test-server: $*" >&2; exit 1; }
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

port_open() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }

sysdba_password() {
  local pw
  pw="$(as_root sed -n 's/^ISC_PASSWORD=//p' "$sysdba_file" | head -n 1)"
  pw="${pw%\"}"; pw="${pw#\"}"
  [ -n "$pw" ] || die "no SYSDBA password in $sysdba_file"
  printf '%s' "$pw"
}

# Answers a service request as SYSDBA; the password goes through the environment, never argv.
answers() {
  port_open || return 1
  ISC_USER=SYSDBA ISC_PASSWORD="$1" fbsvcmgr "$host/$port:service_mgr" info_server_version >/dev/null 2>&1
}

ensure_installed() {
  local p missing=()
  for p in firebird3.0-server firebird3.0-utils libfbclient2; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "firebird-test-server: installing ${missing[*]}" >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Only loopback clients may reach the server.
ensure_loopback() {
  if ! grep -Eq '^[[:space:]]*RemoteBindAddress[[:space:]]*=' "$conf_dir/firebird.conf"; then
    echo "RemoteBindAddress = $host" | as_root tee -a "$conf_dir/firebird.conf" >/dev/null
  fi
}

write_state() {
  local pw="$1"
  (umask 077; mkdir -p "$state_dir")
  [ -O "$state_dir" ] || die "$state_dir belongs to another user"
  chmod 0700 "$state_dir"
  (umask 077
   printf '%s' "$pw" >"$password_file.tmp" && mv -f "$password_file.tmp" "$password_file"
   cat >"$env_file.tmp" <<EOT
export VU_FB_HOST=$host
export VU_FB_PORT=$port
export VU_FB_USER=SYSDBA
export VU_FB_PASSWORD_FILE=$password_file
export VU_FB_DATA_DIR=$data_dir
export VU_FB_SERVER_SCRIPT=$script
EOT
   mv -f "$env_file.tmp" "$env_file")
}

start() {
  ensure_installed
  ensure_loopback
  local pw
  pw="$(sysdba_password)"
  if ! port_open; then
    as_root install -d -o firebird -g firebird -m 0770 "$run_dir"
    as_root runuser -u firebird -- /usr/sbin/fbguard -daemon -forever -pidfile "$guard_pid"
  fi
  local i
  for ((i = 0; i < 150; i++)); do
    answers "$pw" && break
    sleep 0.2
  done
  answers "$pw" || die "the server does not answer on $host:$port"
  as_root install -d -o firebird -g firebird -m 0770 "$data_dir"
  write_state "$pw"
}

stop() {
  local pid
  pid="$(as_root cat "$guard_pid" 2>/dev/null || true)"
  # The guard writes its server's pid. A file left by a server that was killed may name another
  # program by now.
  if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null || true)" != firebird ]; then
    as_root rm -f "$guard_pid"
    pid=""
  fi
  if [ -z "$pid" ]; then
    port_open && die "the server on $host:$port was not started by this script"
    return 0
  fi
  as_root kill -TERM "$pid" 2>/dev/null || true
  local i
  for ((i = 0; i < 150; i++)); do
    port_open || break
    sleep 0.2
  done
  port_open && die "the server on $host:$port does not stop"
  as_root rm -f "$guard_pid"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  restart) stop; start ;;
  status)
    if port_open && answers "$(sysdba_password)"; then echo "running on $host:$port"; else echo "not running"; exit 1; fi ;;
  env-file)
    [ -f "$env_file" ] || die "no env file yet: run '$0 start' first"
    echo "$env_file" ;;
  *) sed -n '2,13p' "$script" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
