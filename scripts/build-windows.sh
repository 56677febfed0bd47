#!/usr/bin/env bash
# Builds the library, its diagnostic twin, the six engine libraries and the
# scenario runner as Windows PE files with mingw-w64, for x64 (PE32+) and for
# x86 (PE32, the terminal's own width):
# scripts/build-windows.sh [BUILD_DIR]   (default build-windows; x64 output in
#                                          BUILD_DIR/bin, x86 in BUILD_DIR/x86/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-windows.sh
build_dir="${1:-build-windows}"
for arch in x86_64 i686; do
  dir="$build_dir"
  [ "$arch" = i686 ] && dir="$build_dir/x86"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-$arch.cmake" >/dev/null
  cmake --build "$dir"
done
bash tests/windows/dll_test.sh "$build_dir"/bin/VX_BarcodeWrapper{,_diag}.dll "$build_dir"/x86/bin/VX_BarcodeWrapper{,_diag}.dll
