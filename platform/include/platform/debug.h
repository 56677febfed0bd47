// The debug console: everything written here goes to the image's console log
// (and to the host's standard error when the profile asks for echo). On
// desktop Win32 it is the system's debug console, which a debugger attached
// to the process reads, and nothing else keeps the text.
#pragma once

#include "platform/types.h"

VX_EXTERN_C_BEGIN
// Formats with the wide formatted print (text.h) into the console.
VXPLATFORM_API void NKDbgPrintfW(LPCWSTR lpszFmt, ...);
// Writes the text as given; a null text writes nothing.
VX_SYSTEM_API void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);
VX_EXTERN_C_END
