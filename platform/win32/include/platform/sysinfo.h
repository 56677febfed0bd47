// System information and the per-thread last error: the system's own. The
// release is the Windows version the system reports.
#pragma once

#include "platform/types.h"

#ifndef VER_PLATFORM_WIN32_CE
#define VER_PLATFORM_WIN32_CE 3
#endif
