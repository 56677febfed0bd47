#!/usr/bin/env bash
# Builds the library, its diagnostic twin, the six engine libraries and the
# scenario runner as Windows PE files with mingw-w64:
# scripts/build-windows.sh [BUILD_DIR]   (default build-windows; output in BUILD_DIR/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-windows.sh
build_dir="${1:-build-windows}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir"
bash tests/windows/dll_test.sh "$build_dir/bin/VX_BarcodeWrapper.dll"
