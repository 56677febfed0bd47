// The export that turns a read message's wParam, the engine's own code for
// the read's symbology, into the library's symbology id.
#include "VX_BarcodeWrapper.h"
#include "core/app.h"
#include "diag/diag.h"
#include "symbology/symbology.h"

int32_t WINAPI VXBarcodeGetSymbologyFromMsgWParam(uintptr_t wParam, int32_t* pnSymbology) {
    TRACE_SCOPE("VXBarcodeGetSymbologyFromMsgWParam");
    if (pnSymbology == nullptr) return -1;
    int nResult = 1;
    const int nEngineType = theApp.m_cBarcodeTemplate.GetBarcodeType();
    if (nEngineType >= 0 && nEngineType <= 6) {
        // An unknown code is no failure: the caller tells it by the id -1.
        *pnSymbology = SymbologyFromReadCode(nEngineType, wParam);
    } else {
        nResult = -1;
    }
    return nResult;
}
