// The debug console: NKDbgPrintfW over OutputDebugStringW. Every text is
// also appended to the terminal's console log (control.cpp), since a
// desktop debugger is not always there to read it.
#pragma once

#include "platform/types.h"

extern "C" {
// Formats with the wide formatted print (text.h) into the console.
void NKDbgPrintfW(LPCWSTR lpszFmt, ...);
}
