#!/usr/bin/env bash
# Builds the benchmark program in build-bench/ (Release) and prints the ratio table of
# bench/README.md: median of 5 runs of every benchmark, figures against their peers.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cmake-options.sh

scripts/install-deps.sh bench
DIDU_BUILD_TARGETS=didu_bench scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release "${library_only[@]}" \
  -DDIDU_BUILD_BENCH=ON
python3 bench/ratios.py build-bench/bench/didu_bench --repetitions "${BENCH_REPETITIONS:-5}"
