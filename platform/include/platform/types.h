// Basic types, handles, constants and error codes of the platform's API, and
// the macros every platform header uses. The shapes of the types are each
// platform's own and live in a header of that side, which the target's
// system chooses: platform/types_terminal.h on the terminal's platform (and
// its stand-in over a terminal image), platform/types_win32.h on desktop
// Win32 (the system's own, from <windows.h>). The family headers beside this
// one (file.h, registry.h, window.h...) declare the API once for both.
//
// Two marks open the declarations: VX_SYSTEM_API for an entry of the
// system's own API (on desktop Win32 the system's DLLs export it), and
// VXPLATFORM_API for what the platform adds to it (the wide-string helpers,
// GetProcAddressW, the framework, the control interface of the stand-in).
//
// The platform's headers compile as C (C99 and later) and as C++.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#define VX_EXTERN_C_BEGIN extern "C" {
#define VX_EXTERN_C_END }
#else
#include <stddef.h>
#include <stdint.h>
#define VX_EXTERN_C_BEGIN
#define VX_EXTERN_C_END
#endif

// A compile-time check of a layout, in every language the headers serve.
#if defined(__cplusplus)
#define VX_STATIC_ASSERT(cond, text) static_assert(cond, text)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VX_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#else
#define VX_STATIC_ASSERT_NAME2(line) vx_static_assert_##line
#define VX_STATIC_ASSERT_NAME(line) VX_STATIC_ASSERT_NAME2(line)
#define VX_STATIC_ASSERT(cond, text) typedef char VX_STATIC_ASSERT_NAME(__LINE__)[(cond) ? 1 : -1]
#endif

#if defined(_WIN32)
#include "platform/types_win32.h"
#else
#include "platform/types_terminal.h"
#endif
