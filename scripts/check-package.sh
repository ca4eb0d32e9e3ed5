#!/usr/bin/env bash
# Builds and runs the README's usage example, unchanged, the ways a consumer takes the
# library: from the installed package (shared and static, and the vcl component), through
# add_subdirectory, through FetchContent from this checkout, and through pkg-config with a
# plain compiler command. All of it under build-package/.
#
# DIDU_SHARED_BUILD=DIR installs that (already configured, shared, vcl-enabled) build
# instead of building one here; scripts/test.sh passes its unit-test build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-package
mkdir -p "$out"
# The library is compiled three more times here; these builds check packaging, not code,
# so they take the quickest route: no optimisation, one translation unit per batch.
quick=(-G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_UNITY_BUILD=ON -DDIDU_WERROR=ON)

python3 tests/readme/extract_blocks.py README.md --print usage >"$out/usage.cpp"

# run NAME PROGRAM [EXPECTED]: runs a built program in a scratch folder of its own (the usage
# example writes app.log there); EXPECTED is a pattern its output must hold.
run() {
  local dir=$out/run/$1/$(basename "$2")
  rm -rf "$dir" && mkdir -p "$dir"
  if ! (cd "$dir" && QT_QPA_PLATFORM=offscreen "$2" >output.txt 2>&1) ||
    { [ -n "${3:-}" ] && ! grep -q "$3" "$dir/output.txt"; }; then
    cat "$dir/output.txt"
    echo "$1: $2 failed"
    exit 1
  fi
  echo "-- $1: $(basename "$2") OK"
}
# The last line of the usage example's record: its members were walked.
usage_expected='^6.2 \[Value: 99.5\]'

# consume NAME CMAKE-OPTIONS...: configures, builds and runs the consumer project.
consume() {
  local name=$1
  shift
  cmake -S tests/package -B "$out/$name" "${quick[@]}" -DDIDU_EXAMPLE="$out/usage.cpp" "$@" >/dev/null
  cmake --build "$out/$name"
  run "$name" "$out/$name/usage" "$usage_expected"
  run "$name" "$out/$name/consumer"
  run "$name" "$out/$name/lifetime" "^lifetime OK"
  if [ -x "$out/$name/vcl_consumer" ]; then run "$name" "$out/$name/vcl_consumer"; fi
}

# pkgconfig NAME PREFIX [--static]: the usage example with a plain compiler command.
pkgconfig() {
  local name=$1 prefix=$2
  shift 2
  local pcdir
  pcdir=$(dirname "$(find "$prefix" -name diduzedido.pc -print -quit)")
  # shellcheck disable=SC2046 # the flags are words of their own
  g++ -o "$out/$name" "$out/usage.cpp" $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs "$@" diduzedido) \
    -Wl,-rpath,"$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=libdir diduzedido)"
  run "$name" "$out/$name" "$usage_expected"
}

echo "-- installed package, shared, with the vcl component"
shared_build=${DIDU_SHARED_BUILD:-}
if [ -z "$shared_build" ]; then
  shared_build=$out/shared-build
  scripts/build.sh "$shared_build" "${quick[@]}" -DBUILD_SHARED_LIBS=ON -DDIDU_BUILD_TESTS=OFF -DDIDU_BUILD_APP=OFF \
    -DDIDU_BUILD_TOOLS=OFF
else
  cmake --build "$shared_build" >/dev/null
fi
rm -rf "$out/shared-prefix"
cmake --install "$shared_build" --prefix "$out/shared-prefix" --component core >/dev/null
cmake --install "$shared_build" --prefix "$out/shared-prefix" --component vcl >/dev/null
consume package-shared -DCMAKE_PREFIX_PATH="$out/shared-prefix" -DDIDU_WITH_VCL=ON
pkgconfig pkgconfig-shared "$out/shared-prefix"

echo "-- installed package, static"
scripts/build.sh "$out/static-build" "${quick[@]}" -DBUILD_SHARED_LIBS=OFF -DDIDU_BUILD_TESTS=OFF -DDIDU_BUILD_VCL=OFF \
  -DDIDU_BUILD_APP=OFF -DDIDU_BUILD_TOOLS=OFF
rm -rf "$out/static-prefix"
cmake --install "$out/static-build" --prefix "$out/static-prefix" >/dev/null
consume package-static -DCMAKE_PREFIX_PATH="$out/static-prefix"
pkgconfig pkgconfig-static "$out/static-prefix" --static

echo "-- add_subdirectory"
consume subdirectory -DDIDU_CONSUME=subdirectory -DDIDU_SOURCE_DIR="$root"

echo "-- FetchContent from this checkout"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "   (FetchContent takes the last commit: uncommitted changes are not part of this check)"
fi
rm -rf "$out/fetchcontent"
consume fetchcontent -DDIDU_CONSUME=fetchcontent -DDIDU_SOURCE_DIR="$root" -DDIDU_GIT_TAG="$(git rev-parse HEAD)"
