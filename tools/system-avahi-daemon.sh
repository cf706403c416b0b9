#!/usr/bin/env bash
# Makes sure that the machine runs its own Avahi daemon as a desktop does (system D-Bus bus,
# /run/avahi-daemon with its pid file and socket, port 5353), so that the suites prove that their
# own daemons live beside it. Does nothing when one runs already; one started here is kept to the
# loopback interface and left running, like the Firebird test server.
set -euo pipefail
if avahi-daemon --check 2>/dev/null; then exit 0; fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
bus_answers() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId \
    >/dev/null 2>&1
}
# A socket file outlives its bus when the machine's processes were killed without a reboot.
if ! bus_answers; then
  bus_pid="$(cat /run/dbus/pid 2>/dev/null || true)"
  if [ -n "$bus_pid" ] && [ "$(cat "/proc/$bus_pid/comm" 2>/dev/null || true)" = dbus-daemon ]; then
    echo "the system D-Bus daemon (pid $bus_pid) runs but does not answer" >&2; exit 1
  fi
  $SUDO mkdir -p /run/dbus
  $SUDO rm -f /run/dbus/pid /run/dbus/system_bus_socket
  $SUDO dbus-daemon --system --fork \
    || { echo "the system D-Bus daemon did not start" >&2; exit 1; }
  bus_answers || { echo "the system D-Bus daemon started but does not answer" >&2; exit 1; }
fi
conf="$(mktemp)"
trap 'rm -f "$conf"' EXIT
sed -E 's/^#?allow-interfaces=.*/allow-interfaces=lo/' /etc/avahi/avahi-daemon.conf > "$conf"
chmod 0644 "$conf"
# A daemon killed with the machine's processes leaves its pid file, and a new one would refuse.
$SUDO rm -f /run/avahi-daemon/pid
$SUDO avahi-daemon --daemonize --file "$conf" \
  || { echo "the system Avahi daemon did not start (run it with --debug to see why)" >&2; exit 1; }
avahi-daemon --check || { echo "the system Avahi daemon did not start" >&2; exit 1; }
echo "system Avahi daemon started (loopback only)"
