// Library loading: device paths map into root/, bare names are looked up in
// the folder of the program that was started, then \Windows (where the
// platform's built libraries show when the profile names "@platform"), then
// the profile's other loader folders; loading a library attaches it to the
// process.
#pragma once

#include "platform/types.h"

VX_EXTERN_C_BEGIN
// Reference-counted as on the platform: the first load attaches the library
// (its application object's InitInstance runs), the last FreeLibrary runs the
// exit step and unloads it. Fails with ERROR_MOD_NOT_FOUND, and with
// ERROR_PATH_NOT_FOUND when the image VX_TERMINAL names could not start.
VX_SYSTEM_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
// Drops one reference; an unknown handle fails with ERROR_INVALID_HANDLE. A
// module stays known (its file name, its exports) until its exit step and
// static destruction have ended.
VX_SYSTEM_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// Looks the export up by its UTF-16 name; an export the terminal hides
// answers null with ERROR_PROC_NOT_FOUND.
VXPLATFORM_API FARPROC WINAPI GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName);
// Null names the calling process's executable module.
VX_SYSTEM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
// For the executable (null or GetModuleHandleW(NULL)) answers the program
// path of the terminal's profile; for a library, its device path, which the
// file and version functions find. A name that does not fit is cut to
// nSize - 1 characters and terminated, and the answer is then nSize with
// ERROR_INSUFFICIENT_BUFFER.
VX_SYSTEM_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
VX_EXTERN_C_END

// Desktop Win32 points some of these entries at the seam's own versions.
#ifdef _WIN32
#include "platform/seam_win32.h"
#endif
