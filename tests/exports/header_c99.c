/* The platform's headers and the public header compiled as C99 with
 * -pedantic -Werror: what a C application includes. Each PFN_ type must be
 * the type of its export (a mismatch is an incompatible initialisation). */
#include <string.h>

#include "VX_BarcodeWrapper.h"
#include "platform/vxsim.h"
#include "platform/windows.h"

VX_STATIC_ASSERT(sizeof(WCHAR) == 2 && sizeof(VX_WCHAR) == 2, "UTF-16 text");
VX_STATIC_ASSERT(sizeof(MSG) >= sizeof(HWND) + sizeof(UINT), "a message record");

static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int vx_header_c99_pump(void) {
    WNDCLASSW wc;
    MSG msg;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = Proc;
    if (!RegisterClassW(&wc)) return 0;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    MessageBoxW(NULL, NULL, NULL, MB_OK);
    return vxsim_press_key(0xD0);
}

const PFN_VXBarcodeSetWindow vx_bind_VXBarcodeSetWindow = VXBarcodeSetWindow;
const PFN_VXBarcodeSetCallback vx_bind_VXBarcodeSetCallback = VXBarcodeSetCallback;
const PFN_VXBarcodeSetCallbackWithType vx_bind_VXBarcodeSetCallbackWithType =
    VXBarcodeSetCallbackWithType;
const PFN_VXBarcodeScanStart vx_bind_VXBarcodeScanStart = VXBarcodeScanStart;
const PFN_VXBarcodeScanStop vx_bind_VXBarcodeScanStop = VXBarcodeScanStop;
const PFN_VXBarcodeSetTimeOut vx_bind_VXBarcodeSetTimeOut = VXBarcodeSetTimeOut;
const PFN_VXBarcodeGetTimeOut vx_bind_VXBarcodeGetTimeOut = VXBarcodeGetTimeOut;
const PFN_VXBarcodeSetSoundType vx_bind_VXBarcodeSetSoundType = VXBarcodeSetSoundType;
const PFN_VXBarcodeGetSoundType vx_bind_VXBarcodeGetSoundType = VXBarcodeGetSoundType;
const PFN_VXBarcodeSetSoundPath vx_bind_VXBarcodeSetSoundPath = VXBarcodeSetSoundPath;
const PFN_VXBarcodeGetSoundPath vx_bind_VXBarcodeGetSoundPath = VXBarcodeGetSoundPath;
const PFN_VXBarcodeSetEnable vx_bind_VXBarcodeSetEnable = VXBarcodeSetEnable;
const PFN_VXBarcodeGetOSVersion vx_bind_VXBarcodeGetOSVersion = VXBarcodeGetOSVersion;
const PFN_VXBarcodeGetPDAModel vx_bind_VXBarcodeGetPDAModel = VXBarcodeGetPDAModel;
const PFN_VXBarcodeGetBarcodeModuleType vx_bind_VXBarcodeGetBarcodeModuleType =
    VXBarcodeGetBarcodeModuleType;
const PFN_VXBarcodeOpen vx_bind_VXBarcodeOpen = VXBarcodeOpen;
const PFN_VXBarcodeClose vx_bind_VXBarcodeClose = VXBarcodeClose;
const PFN_VXBarcodeSetSymbologyEnable vx_bind_VXBarcodeSetSymbologyEnable =
    VXBarcodeSetSymbologyEnable;
const PFN_VXBarcodeGetSymbologyEnable vx_bind_VXBarcodeGetSymbologyEnable =
    VXBarcodeGetSymbologyEnable;
const PFN_VXBarcodeSetSymbologyAllEnable vx_bind_VXBarcodeSetSymbologyAllEnable =
    VXBarcodeSetSymbologyAllEnable;
const PFN_VXBarcodeSetSymbologyAllDisable vx_bind_VXBarcodeSetSymbologyAllDisable =
    VXBarcodeSetSymbologyAllDisable;
const PFN_VXBarcodeGetSymbologyFromMsgWParam vx_bind_VXBarcodeGetSymbologyFromMsgWParam =
    VXBarcodeGetSymbologyFromMsgWParam;
const PFN_VXBarcodeSetVX3ScanKey vx_bind_VXBarcodeSetVX3ScanKey = VXBarcodeSetVX3ScanKey;
const PFN_VXBarcodeGetVX3ScanKey vx_bind_VXBarcodeGetVX3ScanKey = VXBarcodeGetVX3ScanKey;
const PFN_VXBarcodeSetVX7ScanKey vx_bind_VXBarcodeSetVX7ScanKey = VXBarcodeSetVX7ScanKey;
const PFN_VXBarcodeGetVX7ScanKey vx_bind_VXBarcodeGetVX7ScanKey = VXBarcodeGetVX7ScanKey;
const PFN_VXBarcodeGetVX3Keyoptions vx_bind_VXBarcodeGetVX3Keyoptions = VXBarcodeGetVX3Keyoptions;
const PFN_VXBarcodeSetVX3Keyoptions vx_bind_VXBarcodeSetVX3Keyoptions = VXBarcodeSetVX3Keyoptions;
const PFN_VXBarcodeGetVX7Keyoptions vx_bind_VXBarcodeGetVX7Keyoptions = VXBarcodeGetVX7Keyoptions;
const PFN_VXBarcodeSetVX7Keyoptions vx_bind_VXBarcodeSetVX7Keyoptions = VXBarcodeSetVX7Keyoptions;
const PFN_VXBarcodeGetBarcodeSetting vx_bind_VXBarcodeGetBarcodeSetting =
    VXBarcodeGetBarcodeSetting;
const PFN_VXBarcodeSetBarcodeSetting vx_bind_VXBarcodeSetBarcodeSetting =
    VXBarcodeSetBarcodeSetting;
