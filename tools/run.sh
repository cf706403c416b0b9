#!/usr/bin/env bash
# Opens the tool against a demo database on this machine: installs what is missing, builds the
# Release tree, starts the local Firebird server, creates the demo database once (kept afterwards),
# writes the settings file with the database password, and starts the program.
#
# The window's host and folder as shipped (127.0.0.1, C:\Program Files\Norvane\Velmora2\Data\)
# reach the demo database: the server maps that path to the demo file through an alias. Its real
# folder works as well when typed. Needs a graphical session ($DISPLAY); root rights from sudo.
#
#   VU_RUN_BUILD_DIR   the build tree (default: build/release of the checkout)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VU_RUN_BUILD_DIR:-$root/build/release}"
demo_dir=/var/lib/firebird/3.0/data/velmora2-demo
demo_db=$demo_dir/Velmora2.GDB
shipped_db='C:\Program Files\Norvane\Velmora2\Data\Velmora2.GDB'
aliases=/etc/firebird/3.0/databases.conf
settings_dir="${XDG_CONFIG_HOME:-$HOME/.config}/velmora2-uploader"
settings=$settings_dir/uploader.conf

die() { echo "run.sh: $*" >&2; exit 1; }
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The tool is a window: without a display there is nothing to open, so say so before any work.
if [ -z "${DISPLAY:-}" ]; then
  die "no display: DISPLAY is not set. The tool opens a window; run this from a desktop session" \
      "(or over ssh -X). Nothing was installed, built or started."
fi

bash "$root/tools/install-deps.sh"
xdotool getdisplaygeometry >/dev/null 2>&1 || die "cannot open the display '$DISPLAY'"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target VMR2AppUpdater -j "$(nproc)"

bash "$root/tools/firebird-test-server.sh" start
# shellcheck disable=SC1090
source "$(bash "$root/tools/firebird-test-server.sh" env-file)"

# The demo database, made once; a failed creation leaves no half-made file behind.
as_root install -d -o firebird -g firebird -m 0770 "$demo_dir"
if as_root test -e "$demo_db"; then
  echo "run.sh: keeping the demo database $demo_db"
else
  echo "run.sh: creating the demo database $demo_db"
  # The password reaches isql through its environment, never its command line.
  if ! ISC_USER="$VU_FB_USER" ISC_PASSWORD="$(cat "$VU_FB_PASSWORD_FILE")" isql-fb -q -b <<EOF
CREATE DATABASE '$VU_FB_HOST:$demo_db' DEFAULT CHARACTER SET WIN1251;
CREATE TABLE APP_UPDATE (
  ID INTEGER NOT NULL PRIMARY KEY,
  FILE_NAME VARCHAR(255) CHARACTER SET WIN1251,
  FILE_DATA BLOB SUB_TYPE 0,
  VER_MAJOR INTEGER,
  VER_MINOR INTEGER,
  VER_RELEASE INTEGER,
  VER_BUILD INTEGER);
CREATE GENERATOR APP_UPDATE_ID;
COMMIT;
EOF
  then
    as_root rm -f "$demo_db"
    die "could not create the demo database"
  fi
fi

# One row per file name, compared in upper case as the tool looks names up: the unique index makes
# a second uploader's insert of the same new name wait for the first and then fail, instead of
# storing the file twice. A demo database made before the index came gets it here.
if ! ISC_USER="$VU_FB_USER" ISC_PASSWORD="$(cat "$VU_FB_PASSWORD_FILE")" isql-fb -q -b <<EOF
CONNECT '$VU_FB_HOST:$demo_db';
SET TERM ^;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB\$INDICES WHERE RDB\$INDEX_NAME = 'APP_UPDATE_FILE_NAME_UPPER')) THEN
    EXECUTE STATEMENT 'CREATE UNIQUE INDEX APP_UPDATE_FILE_NAME_UPPER ON APP_UPDATE COMPUTED BY (UPPER(FILE_NAME))';
END^
SET TERM ;^
COMMIT;
EOF
then
  echo "run.sh: warning: could not give the demo database its unique index on the upper-case" \
    "file name (do two rows share a name?); see the README" >&2
fi

# The shipped folder names the demo file on this server.
if ! as_root grep -qF "$shipped_db =" "$aliases"; then
  printf '\n# The update uploader'"'"'s demo database under the folder that the tool ships with.\n%s = %s\n' \
    "$shipped_db" "$demo_db" | as_root tee -a "$aliases" >/dev/null
fi

# The installation's settings: the database password, readable by its owner alone.
(umask 077
 mkdir -p "$settings_dir"
 printf 'password = %s\n' "$(cat "$VU_FB_PASSWORD_FILE")" >"$settings.tmp"
 mv -f "$settings.tmp" "$settings")
chmod 0600 "$settings"

echo "run.sh: connect with the values the window shows: host 127.0.0.1 and folder"
echo "        C:\\Program Files\\Norvane\\Velmora2\\Data\\ reach the demo database; its real folder,"
echo "        $demo_dir, does too."
VELMORA2_UPLOADER_SETTINGS="$settings" exec "$build/VMR2AppUpdater"
