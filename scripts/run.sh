#!/usr/bin/env bash
# The main job: installs what is missing, builds Project1 in build/ and runs it.
# DIDU_BUILD_DIR names another build folder (default build), for trying this script
# without disturbing a build/ that others are using.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${DIDU_BUILD_DIR:-build}
program=$build_dir/app/Project1
quit_after_ms=1000

# Where the Debug entry goes by default: the system journal (or /dev/log). What the
# configuration file adds, Project1 tells itself (--describe-configuration).
describe_journal() {
  if [ -S /run/systemd/journal/socket ]; then
    echo "Its Debug entry goes to the system journal: read it with 'journalctl -t Project1'."
  elif [ -S /dev/log ]; then
    echo "Its Debug entry goes to the system log daemon listening on /dev/log."
  else
    echo "Its Debug entry goes to the system journal, but neither journald nor /dev/log listens on this"
    echo "machine, so that copy is lost (where journald runs, read it with 'journalctl -t Project1')."
  fi
}

scripts/install-deps.sh main
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# The main job needs no tests, nor their packages; a build folder configured before (a
# build/ that scripts/quick-test.sh shares) keeps its own choice.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then options+=(-DDIDU_BUILD_TESTS=OFF); fi
DIDU_BUILD_TARGETS=Project1 scripts/build.sh "$build_dir" "${options[@]}"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$program" --describe-configuration
fi

# No display: Qt would abort, so the window runs on Xvfb (or, without it, in memory on
# Qt's offscreen platform), saves a picture of itself and closes itself.
if command -v xvfb-run >/dev/null 2>&1; then
  runner=(xvfb-run --auto-servernum)
  where="on a virtual X server (xvfb-run)"
else
  runner=(env QT_QPA_PLATFORM=offscreen)
  where="on Qt's offscreen platform (xvfb-run is not installed)"
fi
screenshot=$(realpath -m "$build_dir/Project1.png")
rm -f "$screenshot"
echo "No display found: Project1 runs $where and closes itself after $((quit_after_ms / 1000)) s."
describe_journal
status=0
DIDU_PROJECT1_SCREENSHOT=$screenshot DIDU_PROJECT1_QUIT_AFTER_MS=$quit_after_ms "${runner[@]}" "$program" \
  --describe-configuration || status=$?
if ((status != 0)); then
  echo "Project1 ended with exit code $status." >&2
  exit "$status"
fi
echo "Screenshot of the window: $screenshot"
