// A loadable test library with one application object. It reports its
// construction, attach, exit and destruction to the observer function whose
// address the test puts in VXTEST_APP_OBSERVER (hexadecimal), and can leave
// a window, class, hot key and event with the process.
#include <cstdlib>
#include <string>

#include "platform/afx.h"
#include "platform/windows.h"

#define TEST_APP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

typedef void (*Observer)(const char* event, int constructions);

// Static state of this copy of the library: 0 again after a real unload.
int g_constructions = 0;

void Report(const char* event) {
    const char* address = std::getenv("VXTEST_APP_OBSERVER");
    if (!address) return;
    auto observer = reinterpret_cast<Observer>(std::strtoull(address, nullptr, 16));
    if (observer) observer(event, g_constructions);
}

class TestApp : public CWinApp {
public:
    TestApp() {
        ++g_constructions;
        Report("construct");
    }
    ~TestApp() override { Report("destroy"); }
    BOOL InitInstance() override {
        Report("init");
        return std::getenv("VXTEST_APP_FAIL_INIT") ? FALSE : TRUE;
    }
    int ExitInstance() override {
        Report("exit");
        // What the module still answers about itself during its exit step,
        // left where the test reads it after the unload.
        WCHAR name[MAX_PATH] = {};
        DWORD length = GetModuleFileNameW(m_hInstance, name, MAX_PATH);
        std::string seen;
        for (DWORD i = 0; i < length; ++i) seen += char(name[i]);
        seen += GetProcAddressW(m_hInstance, u"TestAppConstructions") ? "|export" : "|no export";
        setenv("VXTEST_APP_EXIT_SEEN", seen.c_str(), 1);
        return 0;
    }
};

TestApp theApp;

}  // namespace

TEST_APP_EXPORT int TestAppConstructions() { return g_constructions; }
TEST_APP_EXPORT HINSTANCE TestAppInstance() { return theApp.m_hInstance; }

// Registers a class under the library's instance, creates a window of it with
// a hot key, and opens an event: what a library leaves with the process.
TEST_APP_EXPORT HWND TestAppMakeObjects() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;  // the platform's: safe after the unload
    wc.hInstance = theApp.m_hInstance;
    wc.lpszClassName = u"TestAppClass";
    if (!RegisterClassW(&wc)) return nullptr;
    HWND hwnd = CreateWindowExW(0, u"TestAppClass", u"TestApp", 0, 0, 0, 0, 0, nullptr, nullptr,
                                theApp.m_hInstance, nullptr);
    if (!hwnd || !RegisterHotKey(hwnd, 1, MOD_KEYUP, VK_F6)) return nullptr;
    if (!CreateEventW(nullptr, FALSE, FALSE, u"TestAppEvent")) return nullptr;
    return hwnd;
}
