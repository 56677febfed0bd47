// The two diagnostic switches, fixed when the library is built: the delivered
// library has both off, its diagnostic twin turns console output on.
#include "diag/diag.h"

#ifndef VX_LOG_TO_CONSOLE
#define VX_LOG_TO_CONSOLE 0
#endif
#ifndef VX_LOG_TO_FILE
#define VX_LOG_TO_FILE 0
#endif

DWORD g_bLogToConsole = VX_LOG_TO_CONSOLE;
DWORD g_bLogToFile = VX_LOG_TO_FILE;
