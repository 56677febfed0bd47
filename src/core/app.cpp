// The application object: start-up on attach (identification and engine
// binding), the framework hooks, and clean-up on detach.
#include "core/app.h"

#include <cstring>

#include "diag/diag.h"

namespace {
// The object handles no commands or messages of its own.
const AFX_MSGMAP_ENTRY kMessageEntries[] = {{0, nullptr}};
}  // namespace

CVX_BarcodeWrapperApp::CVX_BarcodeWrapperApp()
    : CWinApp(nullptr),
      m_nOSVersion(0),
      m_nPDAModel(0),
      m_stVX7KeyOptions{},
      m_stVX3KeyOptions{},
      m_dwRecoveryCodePage(0),
      m_bEnable(true) {
    g_hInstance = GetModuleHandleW(nullptr);
    // Detection and library selection read both codes from the binding, so
    // they are taken before the engine library is bound.
    m_nOSVersion = m_cBarcodeTemplate.GetOSVersion();
    m_nPDAModel = m_cBarcodeTemplate.GetPDAModel();
    m_bEnable = true;
    // A library that cannot be bound leaves every entry null; the library
    // still loads and its exports answer -1.
    m_cBarcodeTemplate.LoadBarcodeLIB();
    std::memset(&m_stVX7KeyOptions, 0, sizeof(m_stVX7KeyOptions));
    std::memset(&m_stVX3KeyOptions, 0, sizeof(m_stVX3KeyOptions));
    m_dwRecoveryCodePage = 0;
}

CVX_BarcodeWrapperApp::~CVX_BarcodeWrapperApp() {
    // The message window's class points at WndProc in this library: a window
    // left behind by an application that never called VXBarcodeClose would
    // call into unmapped code once the library is gone, so take it (and its
    // hot keys) down first. Hot keys outlive a library on the platform: keys
    // a Set export registered before any window existed are unregistered
    // too, or a later load could never register them again.
    if (g_hMsgWnd != nullptr || m_arrHotKey.GetSize() != 0 || g_arrHotKey.GetSize() != 0) {
        UNLoadHotKey();
    }
    m_cBarcodeTemplate.FreeBarcodeLIB();
}

const AFX_MSGMAP* CVX_BarcodeWrapperApp::GetMessageMap() const {
    static const AFX_MSGMAP messageMap = {CWinApp::GetMessageMap(), kMessageEntries};
    return &messageMap;
}

BOOL CVX_BarcodeWrapperApp::InitInstance() {
    TRACE_SCOPE("CVX_BarcodeWrapperApp::InitInstance");
    CWinApp::InitInstance();
    return TRUE;
}
