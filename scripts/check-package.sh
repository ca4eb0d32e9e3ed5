#!/usr/bin/env bash
# Builds and runs the README's usage example, unchanged, the ways a consumer takes the
# library: from the installed package (shared and static, and the vcl component), through
# add_subdirectory, through FetchContent from this checkout, and through the README's own
# pkg-config commands, run as they stand. All of it under build-package/.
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
python3 tests/readme/extract_blocks.py README.md --print pkg-config >"$out/pkg-config.sh"
# The place the README installs to; its pkg-config commands are run with ours put there.
readme_prefix=/opt/diduzedido
if ! grep -q "$readme_prefix" "$out/pkg-config.sh"; then
  echo "README.md's pkg-config commands no longer speak of $readme_prefix"
  exit 1
fi
# The system's own pkg-config files and none from /usr/local, where an installed copy of the
# library could stand in for the one under test.
system_pc_path=$(pkg-config --variable pc_path pkg-config | tr ':' '\n' | grep -v '^/usr/local/' | paste -sd: -)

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

# pkgconfig NAME PREFIX [--static]: the README's pkg-config commands build the usage example
# (app.cpp, as they call it) against the installation in PREFIX; --static is added to the
# pkg-config call, as the README says to for a static installation.
pkgconfig() {
  local name=$1 prefix=$2 static=${3:-}
  local dir=$out/$name
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$out/usage.cpp" "$dir/app.cpp"
  local edits=(-e "s|$readme_prefix|$prefix|g")
  if [ -n "$static" ]; then edits+=(-e "s|pkg-config |pkg-config $static |"); fi
  sed "${edits[@]}" "$out/pkg-config.sh" >"$dir/commands.sh"
  (cd "$dir" && env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR="$system_pc_path" bash -euo pipefail commands.sh)
  # The run path must lead to the installation, not to whatever the loader's cache holds.
  if [ -z "$static" ] && ! ldd "$dir/app" | grep -q "libdiduzedido\.so.* => $prefix/"; then
    ldd "$dir/app"
    echo "$name: the README's run path does not lead to $prefix"
    exit 1
  fi
  run "$name" "$dir/app" "$usage_expected"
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
