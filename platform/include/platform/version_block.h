// The version block a library carries in its own file, found by its marker.
// Engine libraries define one with VX_DEFINE_VERSION_BLOCK.
#pragma once

#include "platform/version.h"

// A marker of 16 bytes (15 characters and the terminating zero), then the
// fixed file information.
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
