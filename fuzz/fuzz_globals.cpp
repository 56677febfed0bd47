// What the library's sources expect from the build and the loader when they
// are linked into a fuzz target: the diagnostic switches (a target may turn
// the console on to run the diagnostic print over its input) and the one
// application object.
#include "core/app.h"
#include "diag/diag.h"

DWORD g_bLogToConsole = 0;
DWORD g_bLogToFile = 0;

CVX_BarcodeWrapperApp theApp;
