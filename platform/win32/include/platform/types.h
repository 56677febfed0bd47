// Basic types, handles, constants and error codes: on desktop Win32 the
// system's own, from <windows.h>, built for wide text.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// None of the shell, sockets, COM or multimedia headers is needed.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>

// The seam is linked into every module that uses it: nothing is imported.
#define VXPLATFORM_API

