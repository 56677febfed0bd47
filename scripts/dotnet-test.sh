#!/usr/bin/env bash
# The .NET binding: built with Mono's compiler, checked against the public
# header (symbology ids and names, record sizes, the exports), and its console
# example run on a simulated terminal under vxterm exec, driven from outside:
#   scripts/dotnet-test.sh [BUILD_DIR]     (after scripts/build.sh BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
bash scripts/setup-dotnet.sh
bash scripts/setup-python.sh
out="$build/dotnet"
mkdir -p "$out"
src=bindings/dotnet
mcs -nologo -warnaserror -target:library -out:"$out/VXBarcodeWrapper.NET.dll" \
  "$src/VXBarcodeNative.cs" "$src/Scanner.cs"
# On the terminal the libraries are found by name; under Mono a dllmap names
# the simulated platform's files.
cat >"$out/VXBarcodeWrapper.NET.dll.config" <<CONFIG
<configuration>
  <dllmap dll="VX_BarcodeWrapper.dll" target="$build/lib/VX_BarcodeWrapper.dll"/>
  <dllmap dll="coredll.dll" target="$build/lib/libvxplatform.so"/>
</configuration>
CONFIG
mcs -nologo -warnaserror -out:"$out/ScanConsole.exe" -r:"$out/VXBarcodeWrapper.NET.dll" \
  "$src/examples/ScanConsole.cs"
mcs -nologo -warnaserror -out:"$out/HeaderCheck.exe" -r:"$out/VXBarcodeWrapper.NET.dll" \
  "$src/tests/HeaderCheck.cs"

echo "-- the binding against the public header"
cc -std=c11 -Iinclude -Iplatform/include "$src/tests/header_list.c" -o "$out/header_list"
{
  "$out/header_list"
  grep -o 'WINAPI VXBarcode[A-Za-z0-9]*(' include/VX_BarcodeWrapper.h | sed 's/WINAPI /export /; s/($//' |
    LC_ALL=C sort
} >"$out/header.txt"
mono "$out/HeaderCheck.exe" >"$out/binding.txt"
if ! diff -u "$out/header.txt" "$out/binding.txt"; then
  echo "dotnet-test: the binding differs from include/VX_BarcodeWrapper.h (above)" >&2
  exit 1
fi
echo "ok: $(grep -c '^symbology' "$out/binding.txt") symbologies, $(grep -c '^export' "$out/binding.txt") exports and the records agree"

echo "-- scan_console under Mono on a simulated terminal"
PYTHONPATH="$PWD/bindings/python" /usr/bin/python3 -m pytest -q -p no:cacheprovider \
  "$src/tests" --vxterm "$build/bin/vxterm" --scan-console "$out/ScanConsole.exe"
