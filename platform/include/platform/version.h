// Version resources, read from the library file itself.
#pragma once

#include "platform/types.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u

typedef struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
VX_STATIC_ASSERT(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is 52 bytes");

VX_EXTERN_C_BEGIN
// The size of the version block the file carries, 0 when it has none. A
// bare name is a path from the root, as for the file functions: the loader's
// folders are not searched.
VXPLATFORM_API DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
// A buffer smaller than the size GetFileVersionInfoSizeW answered is refused
// and left untouched.
VXPLATFORM_API BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                               LPVOID lpData);
// Only the root block "\" (the VS_FIXEDFILEINFO) is offered.
VXPLATFORM_API BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer,
                                          PUINT puLen);
VX_EXTERN_C_END
