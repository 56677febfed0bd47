// The version block a library carries. Engine libraries define one with
// VX_DEFINE_VERSION_BLOCK(a, b, c, d), their file version.
#pragma once

#include "platform/version.h"

#if defined(_WIN32)
// On desktop Win32 a library's version is its VERSIONINFO resource, compiled
// from the build's resource script; no block is needed in the file.
#define VX_DEFINE_VERSION_BLOCK(a, b, c, d) static_assert((a) >= 0, "version")
#else
// The terminal's loader finds the block in the library's own file by its
// marker: 16 bytes (15 characters and the terminating zero), then the fixed
// file information.
#define VX_VERSION_BLOCK_MARKER "VX_VERSION_INFO"

struct VxVersionBlock {
    char marker[16];
    VS_FIXEDFILEINFO info;
};

#define VX_DEFINE_VERSION_BLOCK(a, b, c, d)                                      \
    extern "C" __attribute__((used, visibility("hidden")))                       \
    const VxVersionBlock vx_version_block = {                                    \
        VX_VERSION_BLOCK_MARKER,                                                 \
        {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, ((DWORD)(a) << 16) | (DWORD)(b), \
         ((DWORD)(c) << 16) | (DWORD)(d), ((DWORD)(a) << 16) | (DWORD)(b),       \
         ((DWORD)(c) << 16) | (DWORD)(d), 0x3F, 0, 0x00040004, 2, 0, 0, 0}}
#endif
