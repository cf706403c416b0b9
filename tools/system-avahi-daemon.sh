#!/usr/bin/env bash
# Makes sure that the machine runs its own Avahi daemon as a desktop does (system D-Bus bus,
# /run/avahi-daemon with its pid file and socket, port 5353), so that the suites prove that their
# own daemons live beside it. Does nothing when one runs already; one started here is kept to the
# loopback interface and left running, like the Firebird test server.
set -euo pipefail
if avahi-daemon --check 2>/dev/null; then exit 0; fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ! -S /run/dbus/system_bus_socket ]; then
  $SUDO mkdir -p /run/dbus
  $SUDO rm -f /run/dbus/pid  # left by a bus that is gone: its socket is
  $SUDO dbus-daemon --system --fork
fi
conf="$(mktemp)"
trap 'rm -f "$conf"' EXIT
sed -E 's/^#?allow-interfaces=.*/allow-interfaces=lo/' /etc/avahi/avahi-daemon.conf > "$conf"
chmod 0644 "$conf"
$SUDO avahi-daemon --daemonize --file "$conf"
avahi-daemon --check || { echo "the system Avahi daemon did not start" >&2; exit 1; }
echo "system Avahi daemon started (loopback only)"
