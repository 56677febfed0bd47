// Sleep and WaitForSingleObject, noting the waits a library makes (not the
// program's) as the simulator's relay trace shows them:
//     VX_BarcodeWrapper.dll Sleep(500) = void
//     VX_BarcodeWrapper.dll WaitForSingleObject(0x1A4, 100) = WAIT_TIMEOUT
#define VXWIN_SEAM_IMPL
#include <cstdio>
#include <string>

#include "logs.h"
#include "platform/control.h"
#include "platform/sync.h"

namespace {

// This copy of the seam's module file name, or "" in the program itself.
const std::string& LibraryName() {
    // Worked out on the first call and kept. The address of this function lies in whichever module
    // this copy was linked into, so it leads to that module's file.
    static const std::string name = [] {
        HMODULE self = nullptr;
        const std::wstring file = vxwin::ModuleFileName(
            reinterpret_cast<const void*>(&LibraryName), &self);
        // GetModuleHandleW(nullptr) is the program's own module; a copy linked there, or one whose
        // module was not found, gets the empty name that makes Note write nothing.
        if (self == nullptr || self == GetModuleHandleW(nullptr)) return std::string();
        return vxsim::ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(file.data()),
                                                 file.size()));
    }();
    return name;
}

// Without the special case INFINITE would print as 4294967295.
std::string Milliseconds(DWORD ms) { return ms == INFINITE ? "INFINITE" : std::to_string(ms); }

std::string WaitResult(DWORD result) {
    switch (result) {
        case WAIT_OBJECT_0:
            return "WAIT_OBJECT_0";
        case WAIT_TIMEOUT:
            return "WAIT_TIMEOUT";
        case WAIT_ABANDONED:
            return "WAIT_ABANDONED";
        case WAIT_FAILED:
            return "WAIT_FAILED";
        default: {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%lX", (unsigned long)result);
            return hex;
        }
    }
}

void Note(const std::string& call) {
    if (LibraryName().empty()) return;
    // The append's file calls can overwrite the thread's last error, so it is saved before them
    // and put back after, for a caller that asks why its wait failed.
    const DWORD error = GetLastError();
    vxwin::AppendLog(L"waits.log", LibraryName() + " " + call + "\n");
    SetLastError(error);
}

}  // namespace

extern "C" {

void WINAPI vxwinSleep(DWORD dwMilliseconds) {
    // Noted only after the wait returns, so the log follows the order in which waits end, and an
    // INFINITE one leaves no line.
    Sleep(dwMilliseconds);
    Note("Sleep(" + Milliseconds(dwMilliseconds) + ") = void");
}

DWORD WINAPI vxwinWaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    const DWORD result = WaitForSingleObject(hHandle, dwMilliseconds);
    // Large enough for 0x, the 16 digits of a 64-bit handle and the terminator, 19 characters.
    char handle[24];
    std::snprintf(handle, sizeof handle, "0x%llX",
                  (unsigned long long)reinterpret_cast<uintptr_t>(hHandle));
    Note("WaitForSingleObject(" + std::string(handle) + ", " + Milliseconds(dwMilliseconds) +
         ") = " + WaitResult(result));
    return result;
}

}  // extern "C"
