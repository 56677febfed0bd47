// The terminal's path rule on Win32, which the file, loader and version
// entries apply before calling the system.
#include "paths.h"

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
