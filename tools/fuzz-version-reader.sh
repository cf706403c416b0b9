#!/usr/bin/env bash
# Builds the PE version reader's libFuzzer target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in its own build tree and runs it for a bounded time, seeded with the
# test images. Usage: tools/fuzz-version-reader.sh [seconds, default 180]
# A crash leaves its input as build/fuzz-version/artifacts/crash-* and the script fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-180}"
dir="${FUZZ_BUILD_DIR:-$root/build/fuzz-version}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DVU_BUILD_QT=OFF >/dev/null
cmake --build "$dir" --target version_reader_fuzzer win_pe_fixtures -j4

fuzzer="$(find "$dir" -name version_reader_fuzzer -type f -perm -u+x | head -n1)"
mkdir -p "$dir/corpus" "$dir/seeds" "$dir/artifacts"
cp "$dir"/fixtures/pe/*.exe "$dir/seeds/"
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$dir/seeds"
