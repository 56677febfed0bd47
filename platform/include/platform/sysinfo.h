// System information and the per-thread last error.
#pragma once

#include "platform/types.h"

// The platform id GetVersionExW reports on the terminals (desktop Win32
// headers lack it).
#ifndef VER_PLATFORM_WIN32_CE
#define VER_PLATFORM_WIN32_CE 3
#endif

VX_EXTERN_C_BEGIN
// Answers the version of the terminal's profile, or fails as it says.
VX_SYSTEM_API BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
// Per thread: each thread sees the code its own last failing call set.
VX_SYSTEM_API DWORD WINAPI GetLastError(void);
// Sets the calling thread's code only.
VX_SYSTEM_API void WINAPI SetLastError(DWORD dwErrCode);
VX_EXTERN_C_END
