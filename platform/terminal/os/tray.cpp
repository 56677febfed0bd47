// The platform's tray program: one window titled by the release, which closes
// on WM_CLOSE or ignores a set number of close requests first.
#include <mutex>
#include <string>

#include "platform/control.h"
#include "platform/window.h"
#include "terminal.h"
#include "window_state.h"

namespace vxsim::detail {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr char16_t kTrayClass[] = u"VX_TrayWindow";

struct TrayState {
    HWND hwnd = nullptr;
    int ignoreClose = 0;
    int closeRequests = 0;
};
TrayState g_tray;  // guarded by Lock()

// The tray program is a process of its own on the terminal.
HINSTANCE TrayInstance() { return reinterpret_cast<HINSTANCE>(uintptr_t{0x7A0000}); }

// The release code as the library derives it from the version: 5.0 is WCE 5.0,
// 6.x WCE 6.0, 5.2 WM 6.5. Release 1 runs "QZ_BarcodeTray", 2 and 3
// "VX_BarcodeTray"; no tray program exists on other releases.
std::u16string TrayTitle(const Profile& profile) {
    if (profile.versionFails) return {};
    if (profile.osMajor == 6) return u"VX_BarcodeTray";
    if (profile.osMajor == 5 && profile.osMinor == 2) return u"VX_BarcodeTray";
    if (profile.osMajor == 5 && profile.osMinor == 0) return u"QZ_BarcodeTray";
    return {};
}

LRESULT CALLBACK TrayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        bool close;
        {
            Guard guard(Lock());
            ++g_tray.closeRequests;
            close = g_tray.closeRequests > g_tray.ignoreClose;
        }
        if (close) DestroyWindow(hwnd);
        return 0;
    }
    if (msg == WM_DESTROY) {
        Guard guard(Lock());
        if (g_tray.hwnd == hwnd) g_tray.hwnd = nullptr;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool TrayWindowExists() { return g_tray.hwnd && FindWindowRecord(g_tray.hwnd); }

void StartTrayIfRunning() {
    Profile profile;
    {
        Guard guard(Lock());
        profile = Terminal().profile;
    }
    if (profile.trayRunning) StartTray(profile.trayIgnoreClose);
}

void ForgetTray() {
    Guard guard(Lock());
    g_tray = TrayState();
}

const bool g_registered = (OnPhase(Phase::Start, 50, StartTrayIfRunning),
                           OnPhase(Phase::EndProcess, 25, ForgetTray), true);

}  // namespace
}  // namespace vxsim::detail

namespace vxsim {

void StartTray(int ignoreClose) {
    using namespace detail;
    Guard guard(Lock());
    std::u16string title = TrayTitle(Terminal().profile);
    if (title.empty()) return;
    if (TrayWindowExists()) {
        // Already running: only its answer to close requests changes.
        g_tray.ignoreClose = ignoreClose;
        g_tray.closeRequests = 0;
        return;
    }
    bool registered = false;
    for (const auto& cls : Windowing().classes)
        if (cls.instance == TrayInstance() && cls.name == kTrayClass) registered = true;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = TrayProc;
        wc.hInstance = TrayInstance();
        wc.lpszClassName = kTrayClass;
        RegisterClassRecord(wc);
    }
    g_tray.hwnd = CreateWindowRecord(kTrayClass, title.c_str(), nullptr, TrayInstance());
    g_tray.ignoreClose = ignoreClose;
    g_tray.closeRequests = 0;
}

bool TrayRunning() {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    return detail::TrayWindowExists();
}

int TrayCloseRequests() {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    return detail::g_tray.closeRequests;
}

}  // namespace vxsim
