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

/* Binds an export to a constant of its PFN_ type. */
#define VX_BIND(name) const PFN_##name vx_bind_##name = name

VX_BIND(VXBarcodeSetWindow);
VX_BIND(VXBarcodeSetCallback);
VX_BIND(VXBarcodeSetCallbackWithType);
VX_BIND(VXBarcodeScanStart);
VX_BIND(VXBarcodeScanStop);
VX_BIND(VXBarcodeSetTimeOut);
VX_BIND(VXBarcodeGetTimeOut);
VX_BIND(VXBarcodeSetSoundType);
VX_BIND(VXBarcodeGetSoundType);
VX_BIND(VXBarcodeSetSoundPath);
VX_BIND(VXBarcodeGetSoundPath);
VX_BIND(VXBarcodeSetEnable);
VX_BIND(VXBarcodeGetOSVersion);
VX_BIND(VXBarcodeGetPDAModel);
VX_BIND(VXBarcodeGetBarcodeModuleType);
VX_BIND(VXBarcodeOpen);
VX_BIND(VXBarcodeClose);
VX_BIND(VXBarcodeSetSymbologyEnable);
VX_BIND(VXBarcodeGetSymbologyEnable);
VX_BIND(VXBarcodeSetSymbologyAllEnable);
VX_BIND(VXBarcodeSetSymbologyAllDisable);
VX_BIND(VXBarcodeGetSymbologyFromMsgWParam);
VX_BIND(VXBarcodeSetVX3ScanKey);
VX_BIND(VXBarcodeGetVX3ScanKey);
VX_BIND(VXBarcodeSetVX7ScanKey);
VX_BIND(VXBarcodeGetVX7ScanKey);
VX_BIND(VXBarcodeGetVX3Keyoptions);
VX_BIND(VXBarcodeSetVX3Keyoptions);
VX_BIND(VXBarcodeGetVX7Keyoptions);
VX_BIND(VXBarcodeSetVX7Keyoptions);
VX_BIND(VXBarcodeGetBarcodeSetting);
VX_BIND(VXBarcodeSetBarcodeSetting);
