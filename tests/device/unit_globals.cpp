// What the library's sources expect from the build and the loader when they
// are linked into a test: the two diagnostic switches (the tests turn the
// console on where they read report lines) and the one application object.
#include "core/app.h"
#include "diag/diag.h"

DWORD g_bLogToConsole = 0;
DWORD g_bLogToFile = 0;

CVX_BarcodeWrapperApp theApp;
