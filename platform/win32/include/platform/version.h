// Version resources: the system's reader of a library's VERSIONINFO, with
// the file's path rooted as in file.h.
#pragma once

#include "platform/types.h"

extern "C" {
DWORD WINAPI vxwinGetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL WINAPI vxwinGetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                     LPVOID lpData);
}

#ifndef VXWIN_SEAM_IMPL
#undef GetFileVersionInfoSizeW
#undef GetFileVersionInfoW
#define GetFileVersionInfoSizeW vxwinGetFileVersionInfoSizeW
#define GetFileVersionInfoW vxwinGetFileVersionInfoW
#endif
