// The file entries whose paths the terminal reads differently: each is
// rooted (paths.h) before the system's own entry sees it.
#define VXWIN_SEAM_IMPL
#include "platform/file.h"

#include "paths.h"

using vxwin::Rooted;

extern "C" {

// Passes each path through Rooted and hands it, with the other arguments unchanged, to the Win32
// entry of the same name, returning that entry's result as it is. VXWIN_SEAM_IMPL, defined before
// file.h is included, keeps the plain names from being redirected here; without it each function
// would call itself.
HANDLE WINAPI vxwinCreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                               LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                               DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                               HANDLE hTemplateFile) {
    // The object made by Rooted is a temporary that lasts until this call returns, so its pointer
    // is used in place and not stored.
    return CreateFileW(Rooted(lpFileName).get(), dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                       dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
}

BOOL WINAPI vxwinCopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    return CopyFileW(Rooted(lpExistingFileName).get(), Rooted(lpNewFileName).get(), bFailIfExists);
}

BOOL WINAPI vxwinDeleteFileW(LPCWSTR lpFileName) { return DeleteFileW(Rooted(lpFileName).get()); }

DWORD WINAPI vxwinGetFileAttributesW(LPCWSTR lpFileName) {
    return GetFileAttributesW(Rooted(lpFileName).get());
}

BOOL WINAPI vxwinSetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    return SetFileAttributesW(Rooted(lpFileName).get(), dwFileAttributes);
}

BOOL WINAPI vxwinCreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    return CreateDirectoryW(Rooted(lpPathName).get(), lpSecurityAttributes);
}

}  // extern "C"
