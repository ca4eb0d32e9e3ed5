#!/usr/bin/env bash
# Configures and builds one build directory: build.sh DIR [cmake options...].
# DIDU_BUILD_TARGETS (space-separated target names) builds only those targets; unset or
# empty builds everything.
set -euo pipefail
dir=$1
shift
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
targets=()
for target in ${DIDU_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$dir" "${targets[@]}"
