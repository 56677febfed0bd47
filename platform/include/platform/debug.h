// The debug console: everything written here goes to the image's console log
// (and to the host's standard error when the profile asks for echo).
#pragma once

#include "platform/types.h"

VX_EXTERN_C_BEGIN
// Formats with the wide formatted print (text.h) into the console.
VXPLATFORM_API void NKDbgPrintfW(LPCWSTR lpszFmt, ...);
// Writes the text as given; a null text writes nothing.
VX_SYSTEM_API void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);
VX_EXTERN_C_END
