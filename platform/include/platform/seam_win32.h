// The Win32 seam's own entries, in place of the system's where the terminal's
// rules differ from desktop Win32's, and the names that point calls at them.
// The family headers (file.h, loader.h, registry.h, version.h) include it
// last on desktop Win32, once their declarations of the system's entries
// stand; the seam's sources define VXWIN_SEAM_IMPL to call the system's own.
//
// - Paths: the terminal has no current folder, so a path without a drive
//   letter or a leading backslash is rooted at the system drive before Win32
//   sees it (files, libraries, version resources).
// - Registry: the terminal ignores access masks and libraries written for it
//   open keys with 0; Win32 enforces the mask, so 0 is read as read and write.
// Waits, the debug console and message boxes are the system's own.
#pragma once

#include "platform/file.h"
#include "platform/loader.h"
#include "platform/registry.h"
#include "platform/version.h"

VX_EXTERN_C_BEGIN
HANDLE WINAPI vxwinCreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                               LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                               DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                               HANDLE hTemplateFile);
BOOL WINAPI vxwinCopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
BOOL WINAPI vxwinDeleteFileW(LPCWSTR lpFileName);
DWORD WINAPI vxwinGetFileAttributesW(LPCWSTR lpFileName);
BOOL WINAPI vxwinSetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
BOOL WINAPI vxwinCreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// A path is rooted as for the files; a bare name is searched as Win32 does.
HMODULE WINAPI vxwinLoadLibraryW(LPCWSTR lpLibFileName);
LONG WINAPI vxwinRegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                               PHKEY phkResult);
LONG WINAPI vxwinRegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                 DWORD dwOptions, REGSAM samDesired,
                                 LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                 LPDWORD lpdwDisposition);
DWORD WINAPI vxwinGetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL WINAPI vxwinGetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                     LPVOID lpData);
VX_EXTERN_C_END

#ifndef VXWIN_SEAM_IMPL
#undef CreateFileW
#undef CopyFileW
#undef DeleteFileW
#undef GetFileAttributesW
#undef SetFileAttributesW
#undef CreateDirectoryW
#undef LoadLibraryW
#undef RegOpenKeyExW
#undef RegCreateKeyExW
#undef GetFileVersionInfoSizeW
#undef GetFileVersionInfoW
#define CreateFileW vxwinCreateFileW
#define CopyFileW vxwinCopyFileW
#define DeleteFileW vxwinDeleteFileW
#define GetFileAttributesW vxwinGetFileAttributesW
#define SetFileAttributesW vxwinSetFileAttributesW
#define CreateDirectoryW vxwinCreateDirectoryW
#define LoadLibraryW vxwinLoadLibraryW
#define RegOpenKeyExW vxwinRegOpenKeyExW
#define RegCreateKeyExW vxwinRegCreateKeyExW
#define GetFileVersionInfoSizeW vxwinGetFileVersionInfoSizeW
#define GetFileVersionInfoW vxwinGetFileVersionInfoW
#endif
