#!/usr/bin/env bash
# install-deps.sh PROFILE: installs the Debian packages a job needs, only those missing.
#   main   building and showing Project1 (scripts/run.sh);
#   bench  building and reading the benchmarks (scripts/bench.sh);
#   test   every build and test of scripts/test.sh and scripts/quick-test.sh.
set -euo pipefail

# Building the library.
library=(cmake ninja-build g++ libsqlite3-dev libfmt-dev)
# Project1: the Qt layer it stands on, and a virtual X server for machines without a display.
project1=(qt6-base-dev xvfb xauth)
# The benchmark program, spdlog as the peer it measures against, and the script that reads it.
bench=(libbenchmark-dev libspdlog-dev python3)
tests=(
  clang libclang-rt-14-dev clang-format pkg-config git
  libgtest-dev libgmock-dev libboost1.81-dev
  util-linux locales libjemalloc2 libtcmalloc-minimal4
  # What the tests read outputs back with: journald, JSON parsers and a browser.
  systemd jq nlohmann-json3-dev chromium
)

case "${1:-}" in
  main) packages=("${library[@]}" "${project1[@]}") ;;
  bench) packages=("${library[@]}" "${bench[@]}") ;;
  test) packages=("${library[@]}" "${project1[@]}" "${bench[@]}" "${tests[@]}") ;;
  *) echo "usage: $0 main|bench|test" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || true
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
