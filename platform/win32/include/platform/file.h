// Files and devices. The terminal has no current folder: a path without a
// drive letter or a leading backslash is rooted, so the seam's versions of
// the path entries root it at the system drive before calling Win32.
#pragma once

#include "platform/types.h"

// The control code the "DIO1:" driver answers with its 32-bit value.
#define IOCTL_DIO_READ 0x8007283Cu

extern "C" {
HANDLE WINAPI vxwinCreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                               LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                               DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                               HANDLE hTemplateFile);
BOOL WINAPI vxwinCopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
BOOL WINAPI vxwinDeleteFileW(LPCWSTR lpFileName);
DWORD WINAPI vxwinGetFileAttributesW(LPCWSTR lpFileName);
BOOL WINAPI vxwinSetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
BOOL WINAPI vxwinCreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
}

#ifndef VXWIN_SEAM_IMPL
#undef CreateFileW
#undef CopyFileW
#undef DeleteFileW
#undef GetFileAttributesW
#undef SetFileAttributesW
#undef CreateDirectoryW
#define CreateFileW vxwinCreateFileW
#define CopyFileW vxwinCopyFileW
#define DeleteFileW vxwinDeleteFileW
#define GetFileAttributesW vxwinGetFileAttributesW
#define SetFileAttributesW vxwinSetFileAttributesW
#define CreateDirectoryW vxwinCreateDirectoryW
#endif
