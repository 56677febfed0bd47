// The version-resource entries, reading the file at the path the terminal
// means (rooted as in paths.h).
#define VXWIN_SEAM_IMPL
#include "platform/version.h"

#include "paths.h"

using vxwin::Rooted;

extern "C" {

DWORD WINAPI vxwinGetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
    return GetFileVersionInfoSizeW(Rooted(lptstrFilename).get(), lpdwHandle);
}

BOOL WINAPI vxwinGetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                     LPVOID lpData) {
    return GetFileVersionInfoW(Rooted(lptstrFilename).get(), dwHandle, dwLen, lpData);
}

}  // extern "C"
