// Internal seam of the clock: the families that wait (events, message queues,
// sent messages) wait through it, so that under the virtual clock time moves
// only when every thread taking part waits.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/control_image.h"
#include "platform/types.h"

namespace vxsim::detail {

// True while the running terminal's profile asks for the virtual clock.
bool ClockIsVirtual();
// The same, and GetTickCount's answer, for a caller that holds Lock().
bool ClockIsVirtualHeld();
DWORD TicksHeld();
// The profile's clock mode, published with it (under the terminal lock) for
// RunningTickCount.
void PublishClockMode(ClockMode mode);
// What GetTickCount answers while a terminal runs, for the platform's own
// use on a path that takes no lock (the relay's times): the mode as last
// published, no hook, no terminal started.
DWORD RunningTickCount();

// The calling thread takes part in the virtual clock from its first call
// into the platform (the terminal lock's accessor calls this) until it ends,
// unless it was kept out (KeepThreadOutOfClock). Cheap after the first call.
void JoinClock();
// The calling thread is ending: it stops taking part before its last calls
// into the platform (a thread's own bookkeeping at its end).
void LeaveClock();

// What a wait waits for, so that a signal ends only its own waits: an
// event's state (its address) or a thread's message queue (the thread id,
// below any address). 0 is waited for by sleeps and never signalled.
using WaitKey = uintptr_t;
inline WaitKey QueueKey(DWORD threadId) { return threadId; }
inline WaitKey EventKey(const void* event) { return reinterpret_cast<uintptr_t>(event); }

// One wait of the calling thread, from construction to destruction.
class ClockWait {
public:
    // A wait for key, ended at the latest after that many milliseconds of
    // virtual time (INFINITE: only a signal ends it).
    ClockWait(WaitKey key, DWORD milliseconds);
    ~ClockWait();
    ClockWait(const ClockWait&) = delete;
    ClockWait& operator=(const ClockWait&) = delete;

    // Timed waits under the virtual clock: counts the thread as waiting and
    // blocks until the key may have been signalled (answers true: look
    // again) or the clock has reached the wait's end (answers false; the
    // clock then stands at it). The caller holds no lock. A thread outside
    // the clock waits its time-out in real time.
    bool Pause();
    // Waits that block on a condition of their own: counts the thread as
    // waiting until the key is signalled (or the wait ends).
    void Idle();

private:
    bool m_takesPart;
    // Outside the clock: the real end of the wait.
    std::chrono::steady_clock::time_point m_realEnd;
    // A window procedure called during a wait may wait itself: the outer
    // wait's key and ends come back when the inner one is over.
    WaitKey m_savedKey = 0;
    uint64_t m_savedEnd = 0;
    std::chrono::steady_clock::time_point m_savedRealEnd;
};

// Sleep's wait under the virtual clock, for the platform's own waits too
// (an empty PeekMessageW): when the clock can move at once, the wait starts,
// moves it and ends in one hold of the clock's lock.
void SleepVirtual(DWORD milliseconds);

// The key's condition has changed: every wait for it looks again before the
// virtual clock may move. Safe under any other platform lock.
void Signal(WaitKey key);

}  // namespace vxsim::detail
