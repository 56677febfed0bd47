// The debug console: NKDbgPrintfW and OutputDebugStringW go to the image's
// console log, and to the host's standard error when the profile asks.
#include <cstdarg>
#include <string>

#include "logs.h"
#include "platform/control.h"
#include "platform/debug.h"
#include "relay.h"
#include "terminal.h"
#include "wide_format.h"

namespace {

// The console log echoes itself to the host when the profile asks.
void WriteConsole(std::u16string_view text) {
    if (!text.empty()) vxsim::detail::AppendConsole(text);
}

}  // namespace

extern "C" {

void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    VX_ENTRY(NKDbgPrintfW, lpszFmt);
    if (!lpszFmt) return;
    va_list args;
    va_start(args, lpszFmt);
    std::u16string text = vxsim::detail::FormatWide(lpszFmt, args);
    va_end(args);
    WriteConsole(text);
}

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    VX_RELAY(OutputDebugStringW, "void s", lpOutputString);
    if (!lpOutputString) return;
    WriteConsole(lpOutputString);
}

}  // extern "C"
