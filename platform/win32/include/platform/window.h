// Windows, message queues and hot keys: the system's own. Desktop Win32 knows
// no key-release hot keys: it accepts MOD_KEYUP and delivers the press only.
#pragma once

#include "platform/types.h"

#ifndef MOD_KEYUP
#define MOD_KEYUP 0x1000
#endif
