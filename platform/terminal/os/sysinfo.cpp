// System information from the terminal's profile (GetVersionExW, the
// program's own file name) and the per-thread last error.
#include <algorithm>
#include <cstring>
#include <string>

#include "image_path.h"
#include "platform/control.h"
#include "platform/loader.h"
#include "platform/sysinfo.h"
#include "relay.h"
#include "terminal.h"

namespace vxsim::detail {
thread_local DWORD t_lastError __attribute__((tls_model("initial-exec"))) = ERROR_SUCCESS;
}  // namespace vxsim::detail

namespace {

// The device path a loaded module answers: its place below root/, or the
// platform's own folder, which shows under "\Windows".
bool ModulePath(HMODULE module, std::u16string* path) {
    for (const auto& info : vxsim::Modules()) {
        if (info.module != module) continue;
        std::string root = vxsim::detail::RealRootDir();
        std::string host = info.hostPath;
        if (!root.empty() && host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
            (host[root.size()] == '/' || root.back() == '/')) {
            std::string rest = host.substr(root.size());
            if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
            std::replace(rest.begin(), rest.end(), '/', '\\');
            *path = vxsim::ToUtf16(rest);
        } else {
            size_t slash = host.find_last_of('/');
            *path = u"\\Windows\\" +
                    vxsim::ToUtf16(host.substr(slash == std::string::npos ? 0 : slash + 1));
        }
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

DWORD WINAPI GetLastError() {
    VX_RELAY0(GetLastError, "u");
    return vxsim::detail::t_lastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
    VX_RELAY(SetLastError, "void u", dwErrCode);
    vxsim::detail::t_lastError = dwErrCode;
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
    VX_RELAY(GetVersionExW, "b h", lpVersionInformation);
    if (!lpVersionInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Only the version's fields are read: the library asks for the version
    // on every export that needs the release, and the profile's strings are
    // not copied for it.
    bool fails = false;
    DWORD major = 0, minor = 0, build = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(vxsim::detail::Lock());
        const vxsim::Profile& profile = vxsim::detail::HeldTerminal().profile;
        fails = profile.versionFails;
        major = profile.osMajor;
        minor = profile.osMinor;
        build = profile.osBuild;
    }
    // A failing call leaves the structure as the caller gave it.
    if (fails) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    lpVersionInformation->dwMajorVersion = major;
    lpVersionInformation->dwMinorVersion = minor;
    lpVersionInformation->dwBuildNumber = build;
    lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_CE;
    std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
    return TRUE;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    VX_RELAY(GetModuleFileNameW, "u h h u", hModule, lpFilename, nSize);
    std::u16string path;
    if (!hModule || hModule == GetModuleHandleW(nullptr)) {
        std::lock_guard<std::recursive_mutex> lock(vxsim::detail::Lock());
        path = vxsim::detail::Terminal().profile.programPath;
    } else if (!ModulePath(hModule, &path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A name longer than the buffer is cut to nSize - 1 characters and
    // terminated; the answer is then nSize, with ERROR_INSUFFICIENT_BUFFER,
    // so that a caller tells a cut name from one that just fits.
    size_t n = std::min<size_t>(path.size(), nSize - 1);
    std::memcpy(lpFilename, path.data(), n * sizeof(WCHAR));
    lpFilename[n] = 0;
    if (n < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    return DWORD(n);
}

}  // extern "C"
