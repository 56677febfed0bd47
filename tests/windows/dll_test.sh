#!/usr/bin/env bash
# The delivered Windows DLL exports exactly the public header's VXBarcode*
# functions, by name, and imports nothing but DLLs every Windows system has;
# the public header keeps WINAPI the system's calling convention whether it
# is included before or after <windows.h>.
# tests/windows/dll_test.sh [DLL]   (default build-windows/bin/VX_BarcodeWrapper.dll)
set -euo pipefail
cd "$(dirname "$0")/../.."
dll="${1:-build-windows/bin/VX_BarcodeWrapper.dll}"
dump="$(x86_64-w64-mingw32-objdump -p "$dll")"
status=0

expected="$(grep -o 'WINAPI VXBarcode[A-Za-z0-9]*' include/VX_BarcodeWrapper.h | sed 's/WINAPI //' | sort)"
exported="$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)"
if [ "$(printf '%s\n' "$expected" | wc -l)" -ne 32 ]; then
  echo "FAIL: the public header declares $(printf '%s\n' "$expected" | wc -l) exports, not 32"
  status=1
fi
if [ "$exported" != "$expected" ]; then
  echo "FAIL: $dll exports differ from the public header's (< header, > DLL):"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$exported") || true
  status=1
fi
# Every export has a name: the export table holds no more entries than names.
entries="$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*Export Address Table[[:space:]]*\([0-9a-f]*\)$/\1/p' | head -1)"
names="$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*\[Name Pointer\/Ordinal\] Table[[:space:]]*\([0-9a-f]*\)$/\1/p' | head -1)"
if [ "$entries" != "$names" ]; then
  echo "FAIL: $dll has exports without a name ($entries entries, $names names)"
  status=1
fi

system='^(KERNEL32|USER32|GDI32|ADVAPI32|VERSION|msvcrt)\.dll$'
while read -r imported; do
  if ! [[ "$imported" =~ $system ]]; then
    echo "FAIL: $dll imports $imported, which is no system DLL"
    status=1
  fi
done < <(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')

# The calling convention the header leaves behind, in either include order:
# an empty WINAPI before <windows.h> would drop __stdcall on 32-bit x86 (on
# x86-64 the keyword itself is empty, so the macro's definition is checked).
for order in header-first windows-first; do
  if [ "$order" = header-first ]; then
    source=$'#include "VX_BarcodeWrapper.h"\n#include <windows.h>'
  else
    source=$'#include <windows.h>\n#include "VX_BarcodeWrapper.h"'
  fi
  if ! printf '%s\n' "$source" | x86_64-w64-mingw32-g++-posix -std=c++17 -Iinclude -x c++ -E -dM - |
    grep -x '#define WINAPI __stdcall' >/dev/null; then
    echo "FAIL: WINAPI is not __stdcall with the public header and <windows.h> ($order)"
    status=1
  fi
done

[ "$status" -eq 0 ] && echo "ok: $dll exports the 32 functions by name and imports only system DLLs; the header holds in either order"
exit "$status"
