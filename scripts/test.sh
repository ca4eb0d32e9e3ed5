#!/usr/bin/env bash
# The test job: installs what is missing, then
#   1. builds build/ and runs every test with ctest, and runs each benchmark briefly;
#   2. builds build-asan/ with AddressSanitizer + UndefinedBehaviorSanitizer and runs the
#      tests again, failing on any report;
#   3. builds build-tsan/ with ThreadSanitizer and runs the tests of the code that threads
#      share (stress, core, handlers), failing on any report;
#   4. installs a static build and builds a consumer against its package config;
#   5. builds the libFuzzer targets with clang in build-fuzz/ and runs each for a short,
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

echo "== threads under ThreadSanitizer"
# Only the test programs of the code that threads share are built: the whole suite under
# TSan would cost CI far more than it finds.
tsan_tests=(didu_stress_tests didu_core_tests didu_handlers_tests)
tsan_launcher=()
if command -v ccache >/dev/null 2>&1; then tsan_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-tsan -G Ninja "${tsan_launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDIDU_SANITIZE_THREAD=ON -DDIDU_BUILD_VCL=OFF -DDIDU_BUILD_TOOLS=OFF >/dev/null
cmake --build build-tsan --target "${tsan_tests[@]}"
for tsan_test in "${tsan_tests[@]}"; do
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "build-tsan/tests/$tsan_test" --gtest_brief=1
done

echo "== installed package, static and shared"
scripts/check-package.sh

echo "== fuzz targets"
scripts/fuzz.sh "${FUZZ_SECONDS:-15}"

echo "All tests passed."
