#!/usr/bin/env bash
# The test job: installs what is missing, then runs every stage and prints its time:
#   format   every tracked C++ file as .clang-format says;
#   unit     build/ (RelWithDebInfo, warnings as errors): every test with ctest (the
#            README's C++ blocks among them), each benchmark briefly;
#   package  the README's usage example from the installed package (shared, static, vcl),
#            through add_subdirectory, FetchContent and pkg-config;
#   asan     build-asan/: the tests again under AddressSanitizer + UndefinedBehaviorSanitizer;
#   tsan     build-tsan/: the tests of the code threads share under ThreadSanitizer;
#   fuzz     build-fuzz/: every libFuzzer target for FUZZ_SECONDS (default 15).
# For day-to-day work scripts/quick-test.sh builds build/ and runs the unit tests alone.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cmake-options.sh
scripts/install-deps.sh test
jobs=$(nproc)
export DIDU_WERROR=ON
started=$SECONDS
timings=()

# stage NAME COMMAND...: runs one stage and records how long it took.
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  timings+=("$(printf '%-8s %4d s' "$name" $((SECONDS - start)))")
  echo "== $name: $((SECONDS - start)) s"
}

unit() {
  scripts/quick-test.sh -DDIDU_BUILD_BENCH=ON -DDIDU_UNITY_TESTS=ON
  echo "-- benchmarks still build and run (figures: scripts/bench.sh)"
  build/bench/didu_bench --benchmark_min_time=0.01 --benchmark_filter='Entry|Object|Bare|Handler|LoggerThroughput|/bytes:1024$' >/dev/null
}

# Most of a test file's compile time is the templates it shares with its neighbours, so the
# test programs compile in unity batches, in well under half the time; the sanitizer builds
# batch the library too. The unit stage compiles the library file by file, which keeps each
# of its files' includes honest for the consumers who compile them one by one.
unity=(-DCMAKE_UNITY_BUILD=ON)

asan() {
  # Line tables are all a sanitizer report needs, and they build much faster than full
  # debug information.
  scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DDIDU_SANITIZE=ON \
    -DDIDU_WERROR=ON "${unity[@]}"
  # The load tests (many threads or processes through one handler) are left to the unit and
  # ThreadSanitizer stages: here they would take a third of the stage to repeat paths the
  # other tests already walk under AddressSanitizer. So is the test that forks while other
  # threads allocate: this toolchain's sanitizer allocator, unlike the C library's, is not
  # made safe across fork(), and a child may find it locked for good.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --timeout 600 -j"$jobs" \
      -E '^(SharedHandlerTest|ConcurrentProcessesTest)\.|^SharedLoggerTest\.EightThreads|^DebugOutputChannel\.ChildrenForkedWhileThreadsLogCanLogThemselves$'
}

tsan() {
  # Only the test programs of the code that threads share are built: the whole suite under
  # TSan would cost CI far more than it finds.
  local tests=(didu_stress_tests didu_core_tests didu_handlers_tests)
  # -O1 with line tables: what ThreadSanitizer needs, at a fraction of -O2 -g's build time.
  DIDU_BUILD_TARGETS="${tests[*]}" scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DDIDU_SANITIZE_THREAD=ON "${core_only[@]}" -DDIDU_WERROR=ON "${unity[@]}"
  for test in "${tests[@]}"; do
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "build-tsan/tests/$test" --gtest_brief=1
  done
}

stage format scripts/check-format.sh
stage unit unit
stage package env DIDU_SHARED_BUILD=build scripts/check-package.sh
stage asan asan
stage tsan tsan
stage fuzz scripts/fuzz.sh "${FUZZ_SECONDS:-15}"

printf '%s\n' "${timings[@]}"
echo "All stages passed in $((SECONDS - started)) s."
