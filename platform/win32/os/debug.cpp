// The debug console over OutputDebugStringW, copied to the console log.
#include "platform/debug.h"

#include <cstdarg>

#include "logs.h"
#include "platform/control.h"
#include "wide_format.h"

extern "C" void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    if (lpszFmt == nullptr) return;
    va_list args;
    va_start(args, lpszFmt);
    const std::u16string text = vxsim::detail::FormatWide(lpszFmt, args);
    va_end(args);
    OutputDebugStringW(reinterpret_cast<LPCWSTR>(text.c_str()));
    vxwin::AppendLog(L"console.log", vxsim::ToUtf8(text));
}
