#!/usr/bin/env bash
# Installs the library as a static and as a shared build into a scratch prefix and builds
# and runs tests/package, a consumer that uses only find_package(DIDUzedido).
set -euo pipefail
cd "$(dirname "$0")/.."
for kind in static shared; do
  shared=$([ "$kind" = shared ] && echo ON || echo OFF)
  dir=build-package-$kind
  scripts/build.sh "$dir/lib" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$shared -DDIDU_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX="$PWD/$dir/prefix"
  cmake --install "$dir/lib" >/dev/null
  cmake -S tests/package -B "$dir/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$PWD/$dir/prefix" >/dev/null
  cmake --build "$dir/consumer"
  "$dir/consumer/consumer"
done
