// Library loading: LoadLibraryW with the terminal's rooted paths, and
// GetProcAddressW, since the terminal looks exports up by UTF-16 name and
// Win32 by 8-bit name.
#define VXWIN_SEAM_IMPL
#include "platform/loader.h"

#include <string>

#include "paths.h"

extern "C" HMODULE WINAPI vxwinLoadLibraryW(LPCWSTR lpLibFileName) {
    // A bare name is left to the system's search (the program's folder, the
    // system folders), as the terminal searches its loader folders.
    if (vxwin::BareName(lpLibFileName)) return LoadLibraryW(lpLibFileName);
    return LoadLibraryW(vxwin::Rooted(lpLibFileName).get());
}

extern "C" FARPROC WINAPI GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName) {
    if (lpProcName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An ordinal (a value below 0x10000 in place of a name) is passed on as is.
    if (reinterpret_cast<ULONG_PTR>(lpProcName) < 0x10000)
        return GetProcAddress(hModule, reinterpret_cast<LPCSTR>(lpProcName));
    std::string name;
    for (LPCWSTR p = lpProcName; *p; ++p) {
        // Export names are ASCII; any other character names nothing.
        if (*p > 0x7F) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        name += static_cast<char>(*p);
    }
    return GetProcAddress(hModule, name.c_str());
}
