// System information and the per-thread last error.
#pragma once

#include "platform/types.h"

typedef struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW;
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;

#define VER_PLATFORM_WIN32_CE 3

VX_EXTERN_C_BEGIN
// Answers the version of the terminal's profile, or fails as it says.
VXPLATFORM_API BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
// Per thread: each thread sees the code its own last failing call set.
VXPLATFORM_API DWORD WINAPI GetLastError(void);
// Sets the calling thread's code only.
VXPLATFORM_API void WINAPI SetLastError(DWORD dwErrCode);
VX_EXTERN_C_END
