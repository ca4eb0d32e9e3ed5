#!/usr/bin/env bash
# Day-to-day: builds build/ (RelWithDebInfo, warnings as errors) and runs every unit test.
# Extra arguments are passed to CMake. scripts/test.sh is the whole test job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
# The tests are switched on by name: scripts/run.sh configures a new build/ without them.
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIDU_WERROR=ON -DDIDU_BUILD_TESTS=ON "$@"
# A test that hangs fails after ten minutes instead of holding the job up.
ctest --test-dir build --output-on-failure --timeout 600 -j"$(nproc)"
