#!/usr/bin/env bash
# Day-to-day: builds build/ (RelWithDebInfo, warnings as errors) and runs every unit test.
# Extra arguments are passed to CMake. scripts/test.sh is the whole test job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIDU_WERROR=ON "$@"
ctest --test-dir build --output-on-failure -j"$(nproc)"
