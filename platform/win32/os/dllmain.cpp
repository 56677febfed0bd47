// The attach and detach steps of a library's application object: the C
// runtime constructs the library's static objects before DllMain sees the
// attach and destroys them after it sees the detach, so InitInstance runs
// after the constructors and ExitInstance before the destructors.
#include <vector>

#include "afx_app_internal.h"
#include "platform/types.h"

namespace {
std::vector<CWinApp*> g_apps;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
    using namespace vxsim::detail;
    if (dwReason == DLL_PROCESS_ATTACH) {
        g_apps = TakePendingApps(0);
        for (CWinApp* app : g_apps)
            if (!AttachApp(app, hInstance)) return FALSE;  // the load fails with 1114
    } else if (dwReason == DLL_PROCESS_DETACH) {
        for (auto it = g_apps.rbegin(); it != g_apps.rend(); ++it)
            if (AppAlive(*it)) ExitApp(*it);
        g_apps.clear();
    }
    return TRUE;
}
