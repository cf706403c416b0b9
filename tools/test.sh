#!/usr/bin/env bash
# The whole test run on a fresh machine: install what is missing, start the Firebird test server,
# build a Release tree and a sanitizer tree, run every suite in both, and fuzz the version reader.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh
bash tools/system-avahi-daemon.sh
if [ -f tools/firebird-test-server.sh ]; then
  bash tools/firebird-test-server.sh start
  # shellcheck disable=SC1091
  source "$(bash tools/firebird-test-server.sh env-file)"
fi

jobs="$(nproc)"
build() {  # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
build "$root/build/release" -DCMAKE_BUILD_TYPE=Release
build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DVU_SANITIZE=ON

status=0
for tree in release asan; do
  echo "=== tests: $tree ==="
  (cd "$root/build/$tree" && ctest --output-on-failure -j "$(( jobs / 2 > 1 ? jobs / 2 : 1 ))") \
    | tee "$root/build/ctest-$tree.log" || status=1
done

# The version reader reads files from anywhere: a short bounded fuzzing run, and any finding fails.
echo "=== fuzzer: version reader ==="
fuzz_log="$root/build/fuzz-version.log"
mkdir -p "$root/build"
if bash tools/fuzz-version-reader.sh 60 >"$fuzz_log" 2>&1; then
  tail -n 7 "$fuzz_log"
else
  tail -n 80 "$fuzz_log"
  echo "the fuzzer failed; its input is kept under build/fuzz-version/artifacts, the whole log in build/fuzz-version.log"
  status=1
fi
# The suites' closing figures come last, so the run ends on what the tests said.
echo "=== summary ==="
passed=0; failed=0
for tree in release asan; do
  line="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$root/build/ctest-$tree.log" | tail -n 1)"
  if [ -z "$line" ]; then
    echo "$tree: no test summary"; status=1; continue
  fi
  f="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
  n="$(sed -E 's/.* tests failed out of ([0-9]+).*/\1/' <<<"$line")"
  echo "$tree: $((n - f)) passed, $f failed"
  passed=$((passed + n - f)); failed=$((failed + f))
done
echo "suites: $passed passed, $failed failed"
exit $status
