// A library with one application object for the platform probe: it reports
// its construction, attach, exit and destruction to the observer whose
// address the probe puts in PROBE_APP_OBSERVER (hexadecimal).
#include <cstdlib>

#include "platform/afx.h"
#include "platform/windows.h"

namespace {

typedef void (*Observer)(const char* event);

void Report(const char* event) {
    const char* address = std::getenv("PROBE_APP_OBSERVER");
    if (address == nullptr) return;
    auto observer = reinterpret_cast<Observer>(std::strtoull(address, nullptr, 16));
    if (observer != nullptr) observer(event);
}

class ProbeApp : public CWinApp {
public:
    ProbeApp() { Report("construct"); }
    ~ProbeApp() override { Report("destroy"); }
    BOOL InitInstance() override {
        Report(m_hInstance != nullptr ? "init (instance set)" : "init (no instance)");
        return TRUE;
    }
    int ExitInstance() override {
        Report("exit");
        return 0;
    }
};

ProbeApp theApp;

}  // namespace
