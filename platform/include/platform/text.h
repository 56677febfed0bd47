// Code pages, UTF-16 string helpers and the wide formatted print.
#pragma once

#include <stdarg.h>

#include "platform/types.h"

VX_EXTERN_C_BEGIN
// CP_ACP is the ANSI code page of the terminal's profile. A destination size
// of 0 answers the size needed; a destination too small fails with
// ERROR_INSUFFICIENT_BUFFER. A source length of -1 includes the terminator.
VX_SYSTEM_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                             int cbMultiByte, LPWSTR lpWideCharStr,
                                             int cchWideChar);
// Sizes and failures as above; a character the page cannot show becomes the
// default character (UTF-8: U+FFFD for a lone surrogate).
VX_SYSTEM_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                             int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                             LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);

// The wide formatted print: %s takes a UTF-16 string (null prints "(null)"),
// %d %i %u %x %X %c %p %% with flags '-', '0', width and precision; %hs takes
// an 8-bit string. Writes at most count characters including the terminator,
// always terminates when count > 0, and answers the characters written
// without the terminator (the output is cut, never overrun).
VXPLATFORM_API int vxvsnwprintf(LPWSTR buffer, size_t count, LPCWSTR format, va_list args);
// The same print with its arguments in the call.
VXPLATFORM_API int vxsnwprintf(LPWSTR buffer, size_t count, LPCWSTR format, ...);

// The C library's wcs functions on UTF-16 strings; vxwcsicmp folds ASCII
// letters only, as the platform's C locale does.
VXPLATFORM_API size_t vxwcslen(LPCWSTR s);
VXPLATFORM_API LPWSTR vxwcscpy(LPWSTR dst, LPCWSTR src);
VXPLATFORM_API LPWSTR vxwcscat(LPWSTR dst, LPCWSTR src);
VXPLATFORM_API int vxwcscmp(LPCWSTR a, LPCWSTR b);
VXPLATFORM_API int vxwcsicmp(LPCWSTR a, LPCWSTR b);
VXPLATFORM_API LPCWSTR vxwcsstr(LPCWSTR haystack, LPCWSTR needle);
// Parses an optional "0x"/"0X" prefix and hexadecimal digits up to the first
// other character, as wcstoul with base 16 does; no digit gives 0. The
// result is the terminal's 32-bit unsigned long: a larger number gives
// 0xFFFFFFFF, a negated one wraps within 32 bits.
VXPLATFORM_API unsigned long vxwcstoul16(LPCWSTR s);
VX_EXTERN_C_END
