#!/usr/bin/env bash
# Builds a Release tree of its own and runs every benchmark (the bench_<folder> program of each
# bench/<folder>/), printing their results. Fails when any benchmark fails. Run as root, the
# version benchmark also measures a cold cache, dropping the machine's page cache for it.
#   bench/run.sh [benchmark folder ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${BENCH_BUILD_DIR:-$root/build/bench}"

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for d in "$root"/bench/*/; do
    [ -f "$d/CMakeLists.txt" ] && names+=("$(basename "$d")")
  done
fi
[ ${#names[@]} -gt 0 ] || { echo "no benchmarks"; exit 0; }

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVU_BUILD_TESTS=OFF -DVU_BUILD_QT=OFF >/dev/null
targets=()
for n in "${names[@]}"; do targets+=("bench_$n"); done
cmake --build "$dir" --target "${targets[@]}" -j4

# The database benchmarks write to the local Firebird test server.
if [[ " ${names[*]} " == *" ibx "* || " ${names[*]} " == *" upload "* ]]; then
  bash "$root/tools/firebird-test-server.sh" start
fi

status=0
for n in "${names[@]}"; do
  echo "=== bench: $n ==="
  if ! "$dir/bench/$n/bench_$n"; then
    echo "=== bench: $n FAILED ==="
    status=1
  fi
done
exit $status
