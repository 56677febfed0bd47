// Registry opens with the terminal's rule for the access mask: the terminal
// ignores it, so 0 (what libraries written for it pass) is read and write.
#define VXWIN_SEAM_IMPL
#include "platform/registry.h"

namespace {

REGSAM TerminalAccess(REGSAM sam) { return sam == 0 ? (KEY_READ | KEY_WRITE) : sam; }

}  // namespace

extern "C" {

LONG WINAPI vxwinRegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                               PHKEY phkResult) {
    return RegOpenKeyExW(hKey, lpSubKey, ulOptions, TerminalAccess(samDesired), phkResult);
}

LONG WINAPI vxwinRegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                 DWORD dwOptions, REGSAM samDesired,
                                 LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                 LPDWORD lpdwDisposition) {
    return RegCreateKeyExW(hKey, lpSubKey, Reserved, lpClass, dwOptions, TerminalAccess(samDesired),
                           lpSecurityAttributes, phkResult, lpdwDisposition);
}

}  // extern "C"
