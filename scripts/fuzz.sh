#!/usr/bin/env bash
# Builds every fuzz/<name>_fuzz.cpp with clang + libFuzzer + ASan/UBSan and runs each for
# the given number of seconds (default 15). Any crash, leak or sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDIDU_BUILD_FUZZ=ON -DDIDU_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=OFF
mkdir -p build-fuzz/corpus
for target in build-fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "build-fuzz/corpus/$name"
  echo "-- $name (${seconds}s)"
  log="build-fuzz/$name.log"
  status=0
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 "build-fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  grep -E 'stat::number_of_executed_units' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "$name failed (exit $status)"
    exit 1
  fi
done
