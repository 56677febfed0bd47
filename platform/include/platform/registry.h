// Registry services: the HKEY_LOCAL_MACHINE hive of the terminal, kept in the
// image's registry.reg and written back after every change.
#pragma once

#include "platform/types.h"

VX_EXTERN_C_BEGIN
// Key and value names are case-insensitive and keep the case they were stored
// with. Access masks are accepted and not enforced, as on the terminals.
VX_SYSTEM_API LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions,
                                        REGSAM samDesired, PHKEY phkResult);
// Creates every missing key along the path.
VX_SYSTEM_API LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved,
                                          LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                                          LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                          PHKEY phkResult, LPDWORD lpdwDisposition);
// Keys have no class; name lengths count characters without the terminator,
// data lengths bytes.
VX_SYSTEM_API LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass,
                                           LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                           LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                           LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                           LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                           PFILETIME lpftLastWriteTime);
// A buffer too small fails with ERROR_MORE_DATA and writes nothing but the
// needed size; a missing value fails with ERROR_FILE_NOT_FOUND.
VX_SYSTEM_API LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                           LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Values are stored byte for byte, whatever their type says.
VX_SYSTEM_API LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved,
                                         DWORD dwType, const BYTE* lpData, DWORD cbData);
// The value is gone from registry.reg at once; a missing one fails with
// ERROR_FILE_NOT_FOUND.
VX_SYSTEM_API LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes the key and everything below it.
VX_SYSTEM_API LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Enumeration follows the order in which keys and values stand in the hive
// (creation order for new ones); past the end: ERROR_NO_MORE_ITEMS.
VX_SYSTEM_API LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                        LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                        PFILETIME lpftLastWriteTime);
// Checks the name and the data buffer before writing either: one too small
// fails with ERROR_MORE_DATA.
VX_SYSTEM_API LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName,
                                        LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                        LPBYTE lpData, LPDWORD lpcbData);
// Closing a predefined key does nothing; an unknown handle fails with
// ERROR_INVALID_HANDLE.
VX_SYSTEM_API LONG WINAPI RegCloseKey(HKEY hKey);
VX_EXTERN_C_END

// Desktop Win32 points some of these entries at the seam's own versions.
#ifdef _WIN32
#include "platform/seam_win32.h"
#endif
