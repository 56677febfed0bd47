// On Windows a library's version is its VERSIONINFO resource, compiled from
// the build's resource script; the in-file block of the terminal's loader is
// not needed.
#pragma once

#include "platform/version.h"

#define VX_DEFINE_VERSION_BLOCK(a, b, c, d) static_assert((a) >= 0, "version")
