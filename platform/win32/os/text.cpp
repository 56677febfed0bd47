// The terminal's wide-string helpers and wide formatted print over the C
// library's wcs functions (wchar_t is UTF-16 on Windows).
#include "platform/text.h"

#include <cwchar>
#include <string>
#include <vector>

#include "wide_format.h"

extern "C" {

int vxvsnwprintf(LPWSTR buffer, size_t count, LPCWSTR format, va_list args) {
    if (buffer == nullptr || count == 0) return 0;
    // _vsnwprintf leaves a text that fills the buffer unterminated (and
    // answers -1 when it is cut): room is kept for the terminator.
    int written = _vsnwprintf(buffer, count - 1, format, args);
    buffer[count - 1] = 0;
    if (written < 0 || static_cast<size_t>(written) >= count) {
        written = static_cast<int>(wcslen(buffer));
    } else {
        buffer[written] = 0;
    }
    return written;
}

int vxsnwprintf(LPWSTR buffer, size_t count, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    int written = vxvsnwprintf(buffer, count, format, args);
    va_end(args);
    return written;
}

size_t vxwcslen(LPCWSTR s) { return wcslen(s); }
LPWSTR vxwcscpy(LPWSTR dst, LPCWSTR src) { return wcscpy(dst, src); }
LPWSTR vxwcscat(LPWSTR dst, LPCWSTR src) { return wcscat(dst, src); }
int vxwcscmp(LPCWSTR a, LPCWSTR b) { return wcscmp(a, b); }

int vxwcsicmp(LPCWSTR a, LPCWSTR b) {
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; };
    for (;; ++a, ++b) {
        const wchar_t x = fold(*a), y = fold(*b);
        if (x != y || x == 0) return int(x) - int(y);
    }
}

LPCWSTR vxwcsstr(LPCWSTR haystack, LPCWSTR needle) { return wcsstr(haystack, needle); }
unsigned long vxwcstoul16(LPCWSTR s) { return wcstoul(s, nullptr, 16); }

}  // extern "C"

namespace vxsim::detail {

std::u16string FormatWide(LPCWSTR format, va_list args) {
    va_list probe;
    va_copy(probe, args);
    const int needed = _vscwprintf(format, probe);
    va_end(probe);
    if (needed <= 0) return std::u16string();
    std::vector<wchar_t> text(static_cast<size_t>(needed) + 1, 0);
    _vsnwprintf(text.data(), text.size(), format, args);
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), size_t(needed));
}

}  // namespace vxsim::detail
