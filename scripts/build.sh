#!/usr/bin/env bash
# Configures and builds the project. BUILD_DIR (default build) and ZUV_SANITIZE=1 (an ASan+UBSan
# build in build-asan) choose the build.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ "${ZUV_SANITIZE:-0}" = 1 ]; then
  build_dir=${BUILD_DIR:-$repo/build-asan}
  options=(-DCMAKE_BUILD_TYPE=Debug -DZUV_SANITIZE=ON)
else
  build_dir=${BUILD_DIR:-$repo/build}
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S "$repo" -B "$build_dir" "${options[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
echo "$build_dir"
