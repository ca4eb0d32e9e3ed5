#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format pkg-config python3 git
  libsqlite3-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev libspdlog-dev libboost1.81-dev
  qt6-base-dev
  util-linux locales libjemalloc2 libtcmalloc-minimal4
  xvfb xauth
  # What the tests read outputs back with: journald, JSON parsers and a browser.
  systemd jq nlohmann-json3-dev chromium
)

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
