#!/usr/bin/env bash
# The delivered Windows DLLs (x64 and x86) are the product: each exports
# exactly the public header's VXBarcode* functions, by plain name, imports
# nothing but DLLs every Windows system has, and holds nothing of the
# simulator's harness (synthetic input, environment variables, the control
# interface, the harness's log files), nor looks any of it up by name. The
# public header keeps WINAPI the system's calling convention whether it is
# included before or after <windows.h>, and its read callbacks take that
# convention on x86, where it is part of the ABI.
# tests/windows/dll_test.sh [DLL...]   (default build-windows/bin/VX_BarcodeWrapper.dll
#                                       and build-windows/x86/bin/VX_BarcodeWrapper.dll)
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ $# -eq 0 ]; then
  set -- build-windows/bin/VX_BarcodeWrapper.dll build-windows/x86/bin/VX_BarcodeWrapper.dll
fi
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

expected="$(grep -o 'WINAPI VXBarcode[A-Za-z0-9]*' include/VX_BarcodeWrapper.h | sed 's/WINAPI //' | sort)"
[ "$(printf '%s\n' "$expected" | wc -l)" -eq 32 ] ||
  fail "the public header declares $(printf '%s\n' "$expected" | wc -l) exports, not 32"

# What only the simulator's harness uses: synthetic input, the process's
# environment (where the harness finds its image), the control interface's
# entries, the name of that variable and the harness's log files.
harness_imports='^(SendInput|keybd_event|mouse_event|[GS]etEnvironmentVariable[AW]?|GetEnvironmentStrings[AW]?|FreeEnvironmentStrings[AW]?|ExpandEnvironmentStrings[AW]?|_?w?getenv|_?w?putenv)$'
control_entries='PressKey|ReleaseKey|PutInView|ClearView|StartTerminal|StartDefaultTerminal|StopTerminal|TerminalRunning|JournalCall|ConsoleText|ClearConsole|MessageBoxLog|ClearMessageBoxes|PostTextMessage|CurrentEngineSwitches|ParseChannelRequest|FormatChannelReply|AppendLog|TerminalFolder'
harness_strings='VX_TERMINAL|console\.log|msgbox\.log|waits\.log|journal\.log|view\.txt|SendInput|keybd_event|EnvironmentVariable|EnvironmentStrings|getenv'

check_dll() {
  local dll="$1" dump symbols arch filt
  if [ ! -f "$dll" ]; then
    fail "no $dll (bash scripts/build-windows.sh makes it)"
    return
  fi
  dump="$(x86_64-w64-mingw32-objdump -p "$dll")"
  case "$(x86_64-w64-mingw32-objdump -f "$dll" | sed -n 's/.*file format //p')" in
    pei-x86-64) arch=x64 filt=x86_64-w64-mingw32-c++filt ;;
    pei-i386) arch=x86 filt=i686-w64-mingw32-c++filt ;;
    *) fail "$dll is neither an x64 nor an x86 PE file"; return ;;
  esac

  local exported
  exported="$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)"
  if [ "$exported" != "$expected" ]; then
    fail "$dll exports differ from the public header's (< header, > DLL):"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$exported") || true
  fi
  # Every export has a name: the export table holds no more entries than names.
  local entries names
  entries="$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*Export Address Table[[:space:]]*\([0-9a-f]*\)$/\1/p' | head -1)"
  names="$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*\[Name Pointer\/Ordinal\] Table[[:space:]]*\([0-9a-f]*\)$/\1/p' | head -1)"
  [ "$entries" = "$names" ] || fail "$dll has exports without a name ($entries entries, $names names)"

  local system='^(KERNEL32|USER32|GDI32|ADVAPI32|VERSION|msvcrt)\.dll$' imported
  while read -r imported; do
    [[ "$imported" =~ $system ]] || fail "$dll imports $imported, which is no system DLL"
  done < <(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')
  # The import tables' entries: hint, then name.
  while read -r imported; do
    if [[ "$imported" =~ $harness_imports ]]; then fail "$dll imports $imported, which only the harness uses"; fi
  done < <(printf '%s\n' "$dump" | sed -n '/^[[:space:]]*DLL Name: /,/^$/p' |
    sed -n 's/^[[:space:]]*\(<none> \)\{0,1\}[0-9a-f]\{1,\}[[:space:]]\{1,\}[0-9]\{1,\}[[:space:]]\{1,\}\([A-Za-z_][A-Za-z0-9_@]*\)$/\2/p')

  # The control interface by its symbols: a stripped DLL would hide them,
  # so it has to keep its symbol table for this check to mean anything.
  symbols="$(x86_64-w64-mingw32-objdump -t "$dll" | $filt)"
  if ! grep -q 'VXBarcodeOpen' <<<"$symbols"; then
    fail "$dll has no symbol table to look for the control interface in"
  elif grep -Eq "($control_entries)\\(" <<<"$symbols"; then
    fail "$dll holds the control interface: $(grep -Eo "[A-Za-z_:]*($control_entries)\\(" <<<"$symbols" | sort -u | tr '\n' ' ')"
  fi
  # Names of the harness, in 8-bit or UTF-16 text: a variable, a log file,
  # or an entry looked up by name with GetProcAddress.
  local found
  found="$( (strings -a -n 5 "$dll"; strings -a -n 5 -e l "$dll") | { grep -Eo "$harness_strings" || true; } | sort -u | tr "\n" " ")"
  [ -z "$found" ] || fail "$dll holds the harness's names: $found"

  # The read callbacks take the header's convention: on x86 a callback
  # declared without it does not convert, one declared with it does.
  if [ "$arch" = x86 ]; then
    local probe=$'#include <windows.h>\n#include "VX_BarcodeWrapper.h"\n'
    if ! printf '%s\n' "$probe" 'static void VXBARCODE_CALLBACK OnRead(int32_t s, intptr_t t) {}' \
      'VX_READ_CALLBACK_WITH_TYPE p = OnRead;' |
      i686-w64-mingw32-g++-posix -std=c++17 -Iinclude -x c++ -fsyntax-only - 2>/dev/null; then
      fail "a callback declared VXBARCODE_CALLBACK does not fit VX_READ_CALLBACK_WITH_TYPE on x86"
    fi
    if printf '%s\n' "$probe" 'static void OnRead(int32_t s, intptr_t t) {}' \
      'VX_READ_CALLBACK_WITH_TYPE p = OnRead;' |
      i686-w64-mingw32-g++-posix -std=c++17 -Iinclude -x c++ -fsyntax-only - 2>/dev/null; then
      fail "VX_READ_CALLBACK_WITH_TYPE takes a cdecl function on x86: the header states no convention"
    fi
  fi
  if [ "$status" -eq 0 ]; then echo "ok: $dll ($arch) exports the 32 functions by name, imports only system DLLs and nothing of the harness"; fi
}

for dll in "$@"; do
  check_dll "$dll"
done

# The calling convention the header leaves behind, in either include order:
# an empty WINAPI before <windows.h> would drop __stdcall on 32-bit x86 (on
# x86-64 the keyword itself is empty, so the macro's definition is checked).
for order in header-first windows-first; do
  if [ "$order" = header-first ]; then
    source=$'#include "VX_BarcodeWrapper.h"\n#include <windows.h>'
  else
    source=$'#include <windows.h>\n#include "VX_BarcodeWrapper.h"'
  fi
  for cxx in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix; do
    if ! printf '%s\n' "$source" | $cxx -std=c++17 -Iinclude -x c++ -E -dM - |
      grep -x '#define WINAPI __stdcall' >/dev/null; then
      fail "WINAPI is not __stdcall with the public header and <windows.h> ($order, $cxx)"
    fi
  done
done
if [ "$status" -eq 0 ]; then echo "ok: the header keeps WINAPI __stdcall in either order"; fi
exit "$status"
