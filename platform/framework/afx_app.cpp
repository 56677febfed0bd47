// The application class: an application object registers itself as it is
// constructed; the loader attaches it after loading and exits it before
// unloading.
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "afx_app_internal.h"
#include "platform/afx.h"

namespace vxsim::detail {
namespace {

std::mutex g_appsMutex;
// Constructed and not yet claimed by a load, in construction order.
std::vector<CWinApp*> g_pending;
std::set<CWinApp*> g_alive;

const AFX_MSGMAP_ENTRY g_emptyEntries[] = {{0, nullptr}};
const AFX_MSGMAP g_baseMessageMap = {nullptr, g_emptyEntries};

}  // namespace

size_t PendingAppMark() {
    std::lock_guard<std::mutex> guard(g_appsMutex);
    return g_pending.size();
}

std::vector<CWinApp*> TakePendingApps(size_t mark) {
    std::lock_guard<std::mutex> guard(g_appsMutex);
    if (mark >= g_pending.size()) return {};
    std::vector<CWinApp*> taken(g_pending.begin() + static_cast<long>(mark), g_pending.end());
    g_pending.resize(mark);
    return taken;
}

void ReturnPendingApp(CWinApp* app) {
    std::lock_guard<std::mutex> guard(g_appsMutex);
    if (g_alive.count(app)) g_pending.push_back(app);
}

bool AttachApp(CWinApp* app, HMODULE module) {
    app->m_hInstance = module;
    try {
        return app->InitInstance() != FALSE;
    } catch (...) {
        return false;
    }
}

void ExitApp(CWinApp* app) {
    try {
        app->ExitInstance();
    } catch (...) {
        // The exit step ends whatever the application's own code throws.
    }
}

bool AppAlive(CWinApp* app) {
    std::lock_guard<std::mutex> guard(g_appsMutex);
    return g_alive.count(app) != 0;
}

}  // namespace vxsim::detail

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_pszAppName(lpszAppName), m_hInstance(nullptr) {
    using namespace vxsim::detail;
    std::lock_guard<std::mutex> guard(g_appsMutex);
    g_pending.push_back(this);
    g_alive.insert(this);
}

CWinApp::~CWinApp() {
    using namespace vxsim::detail;
    std::lock_guard<std::mutex> guard(g_appsMutex);
    g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), this), g_pending.end());
    g_alive.erase(this);
}

const AFX_MSGMAP* CWinApp::GetMessageMap() const { return &vxsim::detail::g_baseMessageMap; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }
