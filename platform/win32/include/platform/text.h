// Code pages (the system's own), and the terminal's wide-string helpers over
// the C library's wcs functions, whose wchar_t is UTF-16 on Windows.
#pragma once

#include <cstdarg>

#include "platform/types.h"

extern "C" {
// The wide formatted print: %s takes a wide string, %hs an 8-bit one. Writes
// at most count characters including the terminator, always terminates when
// count > 0, and answers the characters written without the terminator.
int vxvsnwprintf(LPWSTR buffer, size_t count, LPCWSTR format, va_list args);
int vxsnwprintf(LPWSTR buffer, size_t count, LPCWSTR format, ...);

size_t vxwcslen(LPCWSTR s);
LPWSTR vxwcscpy(LPWSTR dst, LPCWSTR src);
LPWSTR vxwcscat(LPWSTR dst, LPCWSTR src);
int vxwcscmp(LPCWSTR a, LPCWSTR b);
// Folds ASCII letters only, as the terminal's C locale does.
int vxwcsicmp(LPCWSTR a, LPCWSTR b);
LPCWSTR vxwcsstr(LPCWSTR haystack, LPCWSTR needle);
// wcstoul with base 16.
unsigned long vxwcstoul16(LPCWSTR s);
}
