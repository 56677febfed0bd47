// Version resources, read from the library file itself.
#pragma once

#include "platform/types.h"

VX_EXTERN_C_BEGIN
// The size of the version block the file carries, 0 when it has none. A
// bare name is a path from the root, as for the file functions: the loader's
// folders are not searched.
VX_SYSTEM_API DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
// A buffer smaller than the size GetFileVersionInfoSizeW answered is refused
// and left untouched.
VX_SYSTEM_API BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                              LPVOID lpData);
// Only the root block "\" (the VS_FIXEDFILEINFO) is offered.
VX_SYSTEM_API BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer,
                                         PUINT puLen);
VX_EXTERN_C_END

// Desktop Win32 points some of these entries at the seam's own versions.
#ifdef _WIN32
#include "platform/seam_win32.h"
#endif
