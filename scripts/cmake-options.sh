# Sourced by the build scripts, never run: the CMake option sets they share.
# shellcheck shell=bash disable=SC2034 # the sourcing scripts use them

# Neither the Qt layer (nor so Project1, which stands on it) nor the command line tools:
# the core library, with its tests unless they are switched off too.
core_only=(-DDIDU_BUILD_VCL=OFF -DDIDU_BUILD_TOOLS=OFF)
# The core library alone, for the builds that only stand on it (benchmarks, fuzz targets).
library_only=(-DDIDU_BUILD_TESTS=OFF "${core_only[@]}")
