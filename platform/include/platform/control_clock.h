// The clock: virtual (tests: nothing waits for real) or real (the simulator),
// as the profile says, and the rule by which virtual time moves when several
// threads take part.
//
// Thread-safety: any thread; the rule below is the contract between them.
#pragma once

#include "platform/types.h"

namespace vxsim {

// The virtual clock (the profile's ClockMode::Virtual) with several threads:
// - A thread takes part from its first call into the platform (any function
//   of its API but GetLastError and SetLastError, also one that answers at
//   once, such as Sleep(0) or a call with a bad argument; or a control
//   function that reads or changes the terminal) until it ends, unless it is
//   kept out (KeepThreadOutOfClock). The C runtime's string and print
//   helpers (vxwcs*, vxsnwprintf) are not calls into the platform. A thread
//   that has not called yet is not counted: it cannot hold the clock back,
//   nor can its later signal end a wait whose time has already passed.
// - A thread taking part counts as waiting while it is inside Sleep, a timed
//   or infinite WaitForSingleObject, GetMessageW, SendMessageW to another
//   thread's window, or the 1 ms that an empty PeekMessageW yields; anywhere
//   else (in its own code, or blocked outside the platform) it runs.
// - Virtual time moves only while every thread taking part waits: then it
//   jumps to the earliest end of their waits, and the threads whose waits end
//   there run before it moves again. A single thread's sleeps and time-outs
//   therefore take exactly their time, and an empty PeekMessageW exactly 1 ms.
// - A signal (SetEvent, a posted or sent message, an answer) ends a wait at
//   the virtual time then current; the waiter counts as running from the
//   signal on, so the clock cannot move past it first.
// - A timed wait never lasts longer in real time than its time-out: if the
//   other threads hold the clock back that long (one is blocked outside the
//   platform, say), the clock moves to the wait's end.
// - Threads kept out of the clock (the platform's own helpers, a control
//   channel, a test's watchdog) never hold it back and are never counted;
//   their sleeps and timed waits pass in real time.

VXPLATFORM_API bool VirtualClock();
// Keeps the calling thread out of the virtual clock (out = true) or lets it
// take part again (false). Call it first thing in a thread the platform or
// its tools run for themselves.
VXPLATFORM_API void KeepThreadOutOfClock(bool out = true);
// Sets the virtual clock (to test the 32-bit wrap-around).
VXPLATFORM_API void SetTickCount(DWORD ticks);

}  // namespace vxsim
