#!/usr/bin/env bash
# Builds the benchmark program in build-bench/ (Release) and prints the ratio table of
# bench/README.md: median of 5 runs of every benchmark, figures against their peers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDIDU_BUILD_TESTS=OFF -DDIDU_BUILD_VCL=OFF \
  -DDIDU_BUILD_TOOLS=OFF -DDIDU_BUILD_BENCH=ON "${launcher[@]}"
cmake --build build-bench --target didu_bench
python3 bench/ratios.py build-bench/bench/didu_bench --repetitions "${BENCH_REPETITIONS:-5}"
