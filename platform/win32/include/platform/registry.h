// Registry services over the real registry. The terminal ignores access
// masks and libraries written for it open keys with 0; Win32 enforces the
// mask, so the seam's versions read 0 as read and write.
#pragma once

#include "platform/types.h"

extern "C" {
LONG WINAPI vxwinRegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                               PHKEY phkResult);
LONG WINAPI vxwinRegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                 DWORD dwOptions, REGSAM samDesired,
                                 LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                 LPDWORD lpdwDisposition);
}

#ifndef VXWIN_SEAM_IMPL
#undef RegOpenKeyExW
#undef RegCreateKeyExW
#define RegOpenKeyExW vxwinRegOpenKeyExW
#define RegCreateKeyExW vxwinRegCreateKeyExW
#endif
