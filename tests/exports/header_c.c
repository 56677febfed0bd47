/* The public header compiled as C: its types, codes and prototypes must be
 * usable from a C11 program. */
#include "VX_BarcodeWrapper.h"

#include <stddef.h>

_Static_assert(WM_QZSCANNER_READBARCODE == 0x0464, "read message is WM_USER + 100");
_Static_assert(VX_SYM_COUNT == 88 && VX_SYM_INFO_MAIL == 87, "88 symbology ids");
_Static_assert(VXBARCODE_UNSUPPORTED == -13 && VXBARCODE_FAIL == -1, "result codes");
_Static_assert(sizeof(VX_WCHAR) == 2, "UTF-16 text");

/* Every prototype called with arguments of its declared types; sizeof does
 * not evaluate the calls, so nothing needs the library at link time. */
static const size_t kCallResultSizes[] = {
    sizeof(VXBarcodeSetWindow((VX_HWND)0)),
    sizeof(VXBarcodeSetCallback((VX_READ_CALLBACK)0)),
    sizeof(VXBarcodeSetCallbackWithType((VX_READ_CALLBACK_WITH_TYPE)0)),
    sizeof(VXBarcodeScanStart()),
    sizeof(VXBarcodeScanStop()),
    sizeof(VXBarcodeSetTimeOut(3000)),
    sizeof(VXBarcodeGetTimeOut(0)),
    sizeof(VXBarcodeSetSoundType(1, 1)),
    sizeof(VXBarcodeGetSoundType(0, 0)),
    sizeof(VXBarcodeSetSoundPath(1, 0)),
    sizeof(VXBarcodeGetSoundPath(1, 0)),
    sizeof(VXBarcodeSetEnable(1)),
    sizeof(VXBarcodeGetOSVersion((int32_t*)0)),
    sizeof(VXBarcodeGetPDAModel((int32_t*)0)),
    sizeof(VXBarcodeGetBarcodeModuleType((int32_t*)0)),
    sizeof(VXBarcodeOpen()),
    sizeof(VXBarcodeClose()),
    sizeof(VXBarcodeSetSymbologyEnable(VX_SYM_EAN13, 1)),
    sizeof(VXBarcodeGetSymbologyEnable(VX_SYM_EAN13, (int32_t*)0)),
    sizeof(VXBarcodeSetSymbologyAllEnable()),
    sizeof(VXBarcodeSetSymbologyAllDisable()),
    sizeof(VXBarcodeGetSymbologyFromMsgWParam(0, (int32_t*)0)),
    sizeof(VXBarcodeSetVX3ScanKey((VX3_SCANKEY){{0}})),
    sizeof(VXBarcodeGetVX3ScanKey((VX3_SCANKEY*)0)),
    sizeof(VXBarcodeSetVX7ScanKey((VX7_SCANKEY){{0}})),
    sizeof(VXBarcodeGetVX7ScanKey((VX7_SCANKEY*)0)),
    sizeof(VXBarcodeGetVX3Keyoptions((VX3_KEYOPTIONS*)0)),
    sizeof(VXBarcodeSetVX3Keyoptions((VX3_KEYOPTIONS){{{0, 0}}})),
    sizeof(VXBarcodeGetVX7Keyoptions((VX7_KEYOPTIONS*)0)),
    sizeof(VXBarcodeSetVX7Keyoptions((VX7_KEYOPTIONS){{{0, 0}}})),
    sizeof(VXBarcodeGetBarcodeSetting((const VX_WCHAR*)0)),
    sizeof(VXBarcodeSetBarcodeSetting((const VX_WCHAR*)0)),
};

/* What a C program sees of the records and the prototypes, for the C++ side
 * of the test to compare with its own view. */
int VxHeaderCView(size_t* pRecordSizes, size_t* pnCalls, size_t* pResultSize) {
    pRecordSizes[0] = sizeof(VX3_SCANKEY);
    pRecordSizes[1] = sizeof(VX7_SCANKEY);
    pRecordSizes[2] = sizeof(KEYOPTION);
    pRecordSizes[3] = sizeof(VX3_KEYOPTIONS);
    pRecordSizes[4] = sizeof(VX7_KEYOPTIONS);
    *pnCalls = sizeof(kCallResultSizes) / sizeof(kCallResultSizes[0]);
    *pResultSize = kCallResultSizes[0];
    for (size_t i = 1; i < *pnCalls; ++i) {
        if (kCallResultSizes[i] != *pResultSize) return 0;
    }
    return 1;
}
