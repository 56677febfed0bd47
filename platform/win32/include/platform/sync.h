// Events, waits and time: the system's own, in real time.
#pragma once

#include "platform/types.h"
