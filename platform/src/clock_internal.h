// Internal seam of the clock: the families that wait or yield (events,
// message queues) advance the virtual clock through it.
#pragma once

#include "platform/types.h"

namespace vxsim::detail {

// True while the running terminal's profile asks for the virtual clock.
bool ClockIsVirtual();
// Under the virtual clock, moves the clock forward (wrapping at 32 bits);
// does nothing under the real clock.
void AdvanceClock(DWORD milliseconds);

}  // namespace vxsim::detail
