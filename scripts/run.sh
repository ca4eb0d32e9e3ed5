#!/usr/bin/env bash
# The main job: installs what is missing, builds everything in build/ and runs Project1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "Built the DIDUzedido library in build/. Project1, the host program, arrives with the host issue."
