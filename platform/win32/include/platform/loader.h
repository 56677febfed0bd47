// Library loading. Win32 looks exports up by 8-bit name and resolves a path
// without a drive letter or leading backslash against the current folder;
// the seam gives the terminal's wide-name lookup and rooted paths.
#pragma once

#include "platform/types.h"

extern "C" {
// Converts the UTF-16 name and calls GetProcAddress.
FARPROC WINAPI GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName);
// A path is rooted as in file.h; a bare name is searched as Win32 does.
HMODULE WINAPI vxwinLoadLibraryW(LPCWSTR lpLibFileName);
}

#ifndef VXWIN_SEAM_IMPL
#undef LoadLibraryW
#define LoadLibraryW vxwinLoadLibraryW
#endif
