#!/usr/bin/env bash
# The main job: installs what is missing, builds Project1 in build/ and runs it.
# DIDU_BUILD_DIR names another build folder (default build), for trying this script
# without disturbing a build/ that others are using.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${DIDU_BUILD_DIR:-build}
program=$build_dir/app/Project1
quit_after_ms=1000

# The handler sections of the configuration file, one line per handler they add.
describe_handlers() {
  tr -d '\r' <"$1" | awk '
    function flush() {
      if (class == "TQLXLoggerTextOutputHandler") {
        print "  - a text handler writing to " (file == "" ? "no file (its FileName is empty)" : file)
      } else if (class == "TQLXLoggerJsonOutputHandler") {
        print "  - a JSON Lines handler writing to " (file == "" ? "no file (its FileName is empty)" : file)
      } else if (class == "TQLXLoggerHtmlOutputHandler") {
        print "  - an HTML handler writing the page " (file == "" ? "nowhere (its FileName is empty)" : file)
      } else if (class == "TQLXLoggerTerminalOutputHandler") {
        print "  - a terminal handler (the entry on standard error, or standard output with UseStandardOutput=1; coloured on a terminal)"
      } else if (class == "TQLXLoggerConsoleOutputHandler") {
        print "  - a console handler (one more copy in the system journal)"
      } else if (class != "") {
        print "  - nothing for " class ": not a handler class the logger knows"
      }
      class = ""; file = ""
    }
    /^\[.*\]$/ {
      flush()
      name = substr($0, 2, length($0) - 2)
      if (name ~ /^Managed\./) { split(name, parts, "."); class = parts[3] }
      next
    }
    tolower($0) ~ /^filename=/ { file = substr($0, index($0, "=") + 1) }
    END { flush() }'
}

# Where the Debug entry goes: the system journal (or /dev/log) always, plus what the
# configuration file adds.
describe_outputs() {
  if [ -S /run/systemd/journal/socket ]; then
    echo "Its Debug entry goes to the system journal: read it with 'journalctl -t Project1'."
  elif [ -S /dev/log ]; then
    echo "Its Debug entry goes to the system log daemon listening on /dev/log."
  else
    echo "Its Debug entry goes to the system journal, but neither journald nor /dev/log listens on this"
    echo "machine, so that copy is lost (where journald runs, read it with 'journalctl -t Project1')."
  fi
  local config_home=${XDG_CONFIG_HOME:-}
  [[ $config_home == /* ]] || config_home=~/.config
  local config_file=$config_home/Halvorn/QLXSupport/LoggerFile/mainlogger.ini
  if [ ! -f "$config_file" ]; then
    echo "No configuration file $config_file: the logger keeps its defaults."
    return
  fi
  local handlers
  handlers=$(describe_handlers "$config_file")
  if [ -z "$handlers" ]; then
    echo "The configuration file $config_file adds no handlers."
  else
    echo "The configuration file $config_file adds these handlers:"
    echo "$handlers"
  fi
  if tr -d '\r' <"$config_file" | grep -qx '\[General\]'; then
    echo "Its [General] section chooses the levels written: without 1 (Debug) in LogLevelFilters, no entry at all."
  fi
}

scripts/install-deps.sh
DIDU_BUILD_TARGETS=Project1 scripts/build.sh "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$program"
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
describe_outputs
status=0
DIDU_PROJECT1_SCREENSHOT=$screenshot DIDU_PROJECT1_QUIT_AFTER_MS=$quit_after_ms "${runner[@]}" "$program" || status=$?
if ((status != 0)); then
  echo "Project1 ended with exit code $status." >&2
  exit "$status"
fi
echo "Screenshot of the window: $screenshot"
