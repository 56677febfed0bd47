// Process-wide globals of the message window and read delivery.
#include "core/app.h"

HINSTANCE g_hInstance = nullptr;
HWND g_hMsgWnd = nullptr;
bool g_bOnScanning = false;
int g_nCallbackType = 0;
VX_READ_CALLBACK g_pfnCallback = nullptr;
VX_READ_CALLBACK_WITH_TYPE g_pfnCallbackWithType = nullptr;

// The application object's destructor empties this list (through
// UNLoadHotKey), so it is constructed before the object and destroyed after
// it, whatever order the object files are linked in.
__attribute__((init_priority(1000))) CDWordArray g_arrHotKey;
