#!/usr/bin/env bash
# fuzz.sh [SECONDS [NAME...]]: builds every fuzz/<name>_fuzz.cpp with clang + libFuzzer +
# ASan/UBSan and runs each for SECONDS (default 15), as many at a time as there are cores.
# Any crash, leak or sanitizer report fails; the input that caused it is kept under
# build-fuzz/artifacts/, never in the working tree. NAMEs (registry_import_fuzz, say) build
# and run only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cmake-options.sh
seconds=${1:-15}
if (($#)); then shift; fi
names=("$@")
# Unity batches: the library is only the ground the fuzz targets stand on, so it is
# compiled the quickest way.
CXX=clang++ DIDU_BUILD_TARGETS="${names[*]}" scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON -DDIDU_BUILD_FUZZ=ON "${library_only[@]}" \
  -DBUILD_SHARED_LIBS=OFF -DDIDU_WERROR="${DIDU_WERROR:-OFF}"
mkdir -p build-fuzz/corpus build-fuzz/artifacts

# fuzz NAME: runs one target; its log is build-fuzz/NAME.log.
fuzz() {
  local name=$1
  mkdir -p "build-fuzz/corpus/$name"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-" "build-fuzz/corpus/$name" \
    >"build-fuzz/$name.log" 2>&1
}

targets=("${names[@]}")
if ((${#targets[@]} == 0)); then
  for target in build-fuzz/fuzz/*_fuzz; do
    if [ -x "$target" ]; then targets+=("$(basename "$target")"); fi
  done
fi
declare -A running=()
failed=()
# reap: waits for one running target and records how it ended.
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local name=${running[$pid]}
  unset "running[$pid]"
  echo "-- $name ($seconds s): $(grep -hoE 'stat::number_of_executed_units: [0-9]+' "build-fuzz/$name.log" || true)"
  if ((status != 0)); then
    tail -n 60 "build-fuzz/$name.log"
    echo "$name failed (exit $status)"
    failed+=("$name")
  fi
}
for name in "${targets[@]}"; do
  while ((${#running[@]} >= $(nproc))); do reap; done
  fuzz "$name" &
  running[$!]=$name
done
while ((${#running[@]} > 0)); do reap; done
if ((${#failed[@]})); then
  echo "Fuzz targets failed: ${failed[*]}"
  exit 1
fi
