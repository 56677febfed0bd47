// The shapes of the platform's types on desktop Win32: the system's own,
// from <windows.h>, built for wide text, and the marks of the declarations:
// the system's entries are imported from its DLLs as <windows.h> declares
// them; what the platform adds is linked into each module from the Win32
// seam (platform/win32), so nothing of it is imported. Included through
// platform/types.h only.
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

#define VXPLATFORM_API
#define VX_SYSTEM_API DECLSPEC_IMPORT
