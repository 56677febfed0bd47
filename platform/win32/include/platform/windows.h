// Everything the terminal's platform offers to a library or an application,
// over desktop Win32.
#pragma once

#include "platform/debug.h"
#include "platform/file.h"
#include "platform/loader.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/sysinfo.h"
#include "platform/text.h"
#include "platform/types.h"
#include "platform/version.h"
#include "platform/window.h"
