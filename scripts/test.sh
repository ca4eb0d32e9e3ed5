#!/usr/bin/env bash
# The test job: installs what is missing, then
#   1. builds build/ and runs every test with ctest, and runs each benchmark briefly;
#   2. builds build-asan/ with AddressSanitizer + UndefinedBehaviorSanitizer and runs the
#      tests again, failing on any report;
#   3. installs a static build and builds a consumer against its package config;
#   4. builds the libFuzzer targets with clang in build-fuzz/ and runs each for a short,
#      bounded time (FUZZ_SECONDS, default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== unit tests"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIDU_BUILD_BENCH=ON
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== benchmarks still build and run (figures: scripts/bench.sh)"
build/bench/didu_bench --benchmark_min_time=0.01 --benchmark_filter='Entry|Object|Bare|/bytes:1024$' >/dev/null

echo "== unit tests under ASan + UBSan"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DDIDU_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== installed package, static and shared"
scripts/check-package.sh

echo "== fuzz targets"
scripts/fuzz.sh "${FUZZ_SECONDS:-15}"

echo "All tests passed."
