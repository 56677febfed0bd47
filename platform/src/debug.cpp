// The debug console: NKDbgPrintfW and OutputDebugStringW go to the image's
// console log, and to the host's standard error when the profile asks.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/control.h"
#include "platform/debug.h"
#include "terminal.h"
#include "wide_format.h"

namespace {

void WriteConsole(std::u16string_view text) {
    if (text.empty()) return;
    bool echo;
    {
        std::lock_guard<std::recursive_mutex> lock(vxsim::detail::Lock());
        echo = vxsim::detail::Terminal().profile.consoleEcho;
        vxsim::detail::AppendConsole(text);
    }
    if (echo) {
        std::string utf8 = vxsim::ToUtf8(text);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
}

}  // namespace

extern "C" {

void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    if (!lpszFmt) return;
    va_list args;
    va_start(args, lpszFmt);
    std::u16string text = vxsim::detail::FormatWide(lpszFmt, args);
    va_end(args);
    WriteConsole(text);
}

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    if (!lpOutputString) return;
    WriteConsole(lpOutputString);
}

}  // extern "C"
