#!/usr/bin/env bash
# The main job: installs what is missing, builds everything in build/ and runs Project1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Qt aborts without a display unless a platform is named: use Xvfb when it is installed,
# else the headless offscreen platform (the window then exists only in memory).
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec build/app/Project1
elif command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run --auto-servernum build/app/Project1
else
  echo "No display found and xvfb-run is not installed: running Project1 on the offscreen platform." >&2
  QT_QPA_PLATFORM=offscreen exec build/app/Project1
fi
