// The terminal's path rule on Win32 and the file, loader and version entries
// that apply it before calling the system.
#define VXWIN_SEAM_IMPL
#include "paths.h"

#include "platform/file.h"
#include "platform/loader.h"
#include "platform/version.h"

namespace vxwin {
namespace {

std::wstring SystemDrive() {
    wchar_t windows[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n >= 2 && windows[1] == L':') return std::wstring(windows, 2);
    return L"C:";
}

}  // namespace

bool BareName(LPCWSTR path) {
    if (path == nullptr) return false;
    for (LPCWSTR p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':') return false;
    return true;
}

std::wstring RootedPath(LPCWSTR path) {
    if (path == nullptr) return std::wstring();
    std::wstring text(path);
    if (text.find(L':') != std::wstring::npos) return text;  // drive letter or device
    if (text.rfind(L"\\\\", 0) == 0) return text;            // UNC
    if (!text.empty() && (text[0] == L'\\' || text[0] == L'/')) return SystemDrive() + text;
    return SystemDrive() + L"\\" + text;
}

}  // namespace vxwin

namespace {

// A null path stays null, so that the system reports its own error.
struct Rooted {
    explicit Rooted(LPCWSTR path) : text(vxwin::RootedPath(path)), null(path == nullptr) {}
    LPCWSTR get() const { return null ? nullptr : text.c_str(); }
    std::wstring text;
    bool null;
};

}  // namespace

extern "C" {

HANDLE WINAPI vxwinCreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                               LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                               DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                               HANDLE hTemplateFile) {
    return CreateFileW(Rooted(lpFileName).get(), dwDesiredAccess, dwShareMode,
                       lpSecurityAttributes, dwCreationDisposition, dwFlagsAndAttributes,
                       hTemplateFile);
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

HMODULE WINAPI vxwinLoadLibraryW(LPCWSTR lpLibFileName) {
    // A bare name is left to the system's search (the program's folder, the
    // system folders), as the terminal searches its loader folders.
    if (vxwin::BareName(lpLibFileName)) return LoadLibraryW(lpLibFileName);
    return LoadLibraryW(Rooted(lpLibFileName).get());
}

DWORD WINAPI vxwinGetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
    return GetFileVersionInfoSizeW(Rooted(lptstrFilename).get(), lpdwHandle);
}

BOOL WINAPI vxwinGetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                     LPVOID lpData) {
    return GetFileVersionInfoW(Rooted(lptstrFilename).get(), dwHandle, dwLen, lpData);
}

}  // extern "C"
