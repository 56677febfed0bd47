// The debug console: NKDbgPrintfW formats into OutputDebugStringW, which a
// debugger attached to the process receives, as a terminal developer's
// debugger shows the terminal's console. Nothing else keeps the text.
#include "platform/debug.h"

#include <cstdarg>

#include "wide_format.h"

extern "C" void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    if (lpszFmt == nullptr) return;
    va_list args;
    va_start(args, lpszFmt);
    const std::u16string text = vxsim::detail::FormatWide(lpszFmt, args);
    va_end(args);
    OutputDebugStringW(reinterpret_cast<LPCWSTR>(text.c_str()));
}
