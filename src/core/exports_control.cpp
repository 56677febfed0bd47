// Scanner-control and identification exports: window and callbacks, scans,
// time-out, sound type and sound file, the enable switch, and the detected
// release, model and engine.
#include "VX_BarcodeWrapper.h"
#include "core/app.h"
#include "diag/diag.h"

namespace {

// The scanner-driving exports are refused while the application has
// switched the scanner functions off.
bool ScannerEnabled() {
    if (!theApp.m_bEnable) {
        DebugPrint(2, TEXT("m_bEnable == false\r\n"));
        return false;
    }
    return true;
}

// A gated export forwarded to the engine: traced under its own name,
// refused with -1 while the scanner functions are off, otherwise the
// engine's result.
template <class Forward>
int Gated(const char* pszName, Forward forward) {
    TRACE_SCOPE(pszName);
    if (!ScannerEnabled()) return -1;
    return forward(theApp.m_cBarcodeTemplate);
}

}  // namespace

int32_t WINAPI VXBarcodeSetWindow(VX_HWND hWnd) {
    TRACE_SCOPE("VXBarcodeSetWindow");
    int nResult = -1;
    nResult = theApp.m_cBarcodeTemplate.BarcodeSetWindow(hWnd);
    return nResult;
}

// The engine is handed the library's message window (when there is one) and
// the callback is recorded even when there is none yet.
int32_t WINAPI VXBarcodeSetCallback(VX_READ_CALLBACK pfnCallback) {
    TRACE_SCOPE("VXBarcodeSetCallback");
    int nResult = -1;
    theApp.m_cBarcodeTemplate.BarcodeSetWindow(g_hMsgWnd);
    g_nCallbackType = 1;
    g_pfnCallback = pfnCallback;
    g_pfnCallbackWithType = nullptr;
    return nResult;
}

int32_t WINAPI VXBarcodeSetCallbackWithType(VX_READ_CALLBACK_WITH_TYPE pfnCallback) {
    TRACE_SCOPE("VXBarcodeSetCallbackWithType");
    int nResult = -1;
    theApp.m_cBarcodeTemplate.BarcodeSetWindow(g_hMsgWnd);
    g_nCallbackType = 2;
    g_pfnCallbackWithType = pfnCallback;
    g_pfnCallback = nullptr;
    return nResult;
}

int32_t WINAPI VXBarcodeScanStart(void) {
    TRACE_SCOPE("VXBarcodeScanStart");
    int nResult = -1;
    if (!ScannerEnabled()) return nResult;
    // The platform's handles are 32 bits wide; the line shows the handle so.
    DebugPrint(3, TEXT("g_hMsgWnd : 0x%X\r\n"),
               static_cast<unsigned>(reinterpret_cast<UINT_PTR>(g_hMsgWnd)));
    nResult = theApp.m_cBarcodeTemplate.BarcodeScanStart();
    DebugPrint(0, TEXT("%d\r\n"), nResult);
    return nResult;
}

int32_t WINAPI VXBarcodeScanStop(void) {
    return Gated("VXBarcodeScanStop", [&](CBarcodeTemplate& b) { return b.BarcodeScanStop(); });
}

int32_t WINAPI VXBarcodeSetTimeOut(intptr_t nTimeOut) {
    return Gated("VXBarcodeSetTimeOut",
                 [&](CBarcodeTemplate& b) { return b.BarcodeSetTimeOut(nTimeOut); });
}

int32_t WINAPI VXBarcodeGetTimeOut(intptr_t nTimeOut) {
    return Gated("VXBarcodeGetTimeOut",
                 [&](CBarcodeTemplate& b) { return b.BarcodeGetTimeOut(nTimeOut); });
}

int32_t WINAPI VXBarcodeSetSoundType(intptr_t nArg1, intptr_t nArg2) {
    return Gated("VXBarcodeSetSoundType",
                 [&](CBarcodeTemplate& b) { return b.BarcodeSetSoundType(nArg1, nArg2); });
}

int32_t WINAPI VXBarcodeGetSoundType(intptr_t nArg1, intptr_t nArg2) {
    return Gated("VXBarcodeGetSoundType",
                 [&](CBarcodeTemplate& b) { return b.BarcodeGetSoundType(nArg1, nArg2); });
}

int32_t WINAPI VXBarcodeSetSoundPath(intptr_t nArg1, intptr_t nArg2) {
    return Gated("VXBarcodeSetSoundPath",
                 [&](CBarcodeTemplate& b) { return b.BarcodeSetSoundPath(nArg1, nArg2); });
}

int32_t WINAPI VXBarcodeGetSoundPath(intptr_t nArg1, intptr_t nArg2) {
    return Gated("VXBarcodeGetSoundPath",
                 [&](CBarcodeTemplate& b) { return b.BarcodeGetSoundPath(nArg1, nArg2); });
}

// The switch arrives as one byte; any non-zero byte enables, so m_bEnable
// only ever holds a valid bool.
int32_t WINAPI VXBarcodeSetEnable(uint8_t bEnable) {
    TRACE_SCOPE("VXBarcodeSetEnable");
    theApp.m_bEnable = (bEnable != 0);
    return 1;
}

// The identification queries detect afresh on every call.
int32_t WINAPI VXBarcodeGetOSVersion(int32_t* pnOSVersion) {
    TRACE_SCOPE("VXBarcodeGetOSVersion");
    if (pnOSVersion == nullptr) return -1;
    *pnOSVersion = theApp.m_cBarcodeTemplate.GetOSVersion();
    return 1;
}

int32_t WINAPI VXBarcodeGetPDAModel(int32_t* pnPDAModel) {
    TRACE_SCOPE("VXBarcodeGetPDAModel");
    if (pnPDAModel == nullptr) return -1;
    *pnPDAModel = theApp.m_cBarcodeTemplate.GetPDAModel();
    return 1;
}

int32_t WINAPI VXBarcodeGetBarcodeModuleType(int32_t* pnModuleType) {
    TRACE_SCOPE("VXBarcodeGetBarcodeModuleType");
    if (pnModuleType == nullptr) return -1;
    *pnModuleType = theApp.m_cBarcodeTemplate.GetBarcodeType();
    return 1;
}
