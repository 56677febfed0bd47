// The terminal's clock: GetTickCount, Sleep, and the virtual clock that tests
// run on, with its rule for several threads (control_clock.h states it): virtual
// time moves only when every thread taking part waits, to the earliest end.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "clock_internal.h"
#include "entry.h"
#include "platform/control.h"
#include "platform/sync.h"
#include "relay.h"
#include "terminal.h"

namespace vxsim::detail {

thread_local ClockPart t_clockPart __attribute__((tls_model("initial-exec"))) = ClockPart::Unknown;

namespace {

using Steady = std::chrono::steady_clock;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// The real clock: ticks = offset + milliseconds since the base.
std::mutex g_realMutex;
Steady::time_point g_realBase = Steady::now();
DWORD g_realOffset = 0;

DWORD RealTicks() {
    std::lock_guard<std::mutex> guard(g_realMutex);
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - g_realBase).count();
    return static_cast<DWORD>(g_realOffset + static_cast<uint64_t>(elapsed));
}

// A thread taking part, as the virtual clock sees it.
struct Participant {
    bool waiting = false;    // blocked in a wait, with nothing to look at
    bool signalled = false;  // its key was signalled since it last looked
    WaitKey key = 0;         // what its current wait waits for
    uint64_t end = kNever;   // the virtual time its current wait ends
    Steady::time_point realEnd = Steady::time_point::max();
};

// The virtual clock: milliseconds since the terminal started (GetTickCount
// answers the low 32 bits), and the threads taking part. Its lock is the
// last in the platform's lock order.
struct ClockState {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<uint64_t> now{0};
    std::vector<Participant*> threads;
};
ClockState& Clock() {
    static ClockState* clock = new ClockState;  // threads may end after static destruction
    return *clock;
}

// The calling thread's record while it takes part (ThreadRecord below).
thread_local Participant* t_self __attribute__((tls_model("initial-exec"))) = nullptr;

// Wakes the threads paused on the clock. Only threads taking part pause on
// it: the one thread taking part (a program pumping its messages alone, a
// test) has none to wake, and saves the calls into the thread library.
// The caller holds the lock.
void NotifyOthers(ClockState& clock) {
    for (const Participant* p : clock.threads) {
        if (p != t_self) {
            clock.changed.notify_all();
            return;
        }
    }
}

// Moves the clock to the time (never back) and lets every thread whose wait
// has ended run before the clock moves again. The caller holds the lock.
void AdvanceTo(ClockState& clock, uint64_t to) {
    if (to > clock.now.load()) clock.now.store(to);
    for (Participant* p : clock.threads)
        if (p->waiting && p->end <= clock.now.load()) p->waiting = false;
    NotifyOthers(clock);
}

// When every thread taking part waits, moves the clock to the earliest end
// of their waits; answers whether it did. The caller holds the lock.
bool AdvanceWhenAllWait(ClockState& clock) {
    uint64_t earliest = kNever;
    for (const Participant* p : clock.threads) {
        if (!p->waiting) return false;
        earliest = std::min(earliest, p->end);
    }
    if (earliest == kNever) return false;
    AdvanceTo(clock, earliest);
    return true;
}

void Remove(Participant* p) {
    ClockState& clock = Clock();
    std::lock_guard<std::mutex> guard(clock.mutex);
    auto& threads = clock.threads;
    threads.erase(std::remove(threads.begin(), threads.end(), p), threads.end());
    AdvanceWhenAllWait(clock);  // those left may all wait now
}

using Part = ClockPart;

// The calling thread's record, registered while it takes part; its end takes
// it out. Found by a pointer of initial-exec TLS (t_self): the record
// itself, with its guard, costs a call into the loader's TLS lookup at every
// use.
struct ThreadRecord {
    Participant participant;
    ThreadRecord() {
        ClockState& clock = Clock();
        std::lock_guard<std::mutex> guard(clock.mutex);
        clock.threads.push_back(&participant);
        t_self = &participant;
    }
    ~ThreadRecord() {
        if (t_clockPart == Part::TakesPart) Remove(&participant);
        t_clockPart = Part::Ended;
        t_self = nullptr;
    }
};
Participant& Self() {
    if (__builtin_expect(t_self != nullptr, 1)) return *t_self;
    thread_local ThreadRecord record;
    return record.participant;
}

bool TakesPart() {
    JoinClock();
    return t_clockPart == Part::TakesPart;
}

void ResetClock() {
    {
        ClockState& clock = Clock();
        std::lock_guard<std::mutex> guard(clock.mutex);
        clock.now.store(0);
        NotifyOthers(clock);
    }
    std::lock_guard<std::mutex> guard(g_realMutex);
    g_realBase = Steady::now();
    g_realOffset = 0;
}

// The terminal starts its clock at 0.
const bool g_registered = (OnPhase(Phase::Start, 0, ResetClock), true);

}  // namespace

void JoinClock() {
    if (t_clockPart != Part::Unknown) return;
    t_clockPart = Part::TakesPart;
    Self();
}

void JoinClockAt(const char* function) {
    // Reading or setting the last error is not a call the clock counts.
    if (std::strcmp(function, "GetLastError") == 0 || std::strcmp(function, "SetLastError") == 0)
        return;
    JoinClock();
}

void LeaveClock() {
    if (t_clockPart == Part::TakesPart) Remove(&Self());
    t_clockPart = Part::Ended;
}

ClockWait::ClockWait(WaitKey key, DWORD milliseconds) : m_takesPart(TakesPart()) {
    m_realEnd = Steady::time_point::max();
    if (milliseconds != INFINITE)
        m_realEnd = Steady::now() + std::chrono::milliseconds(milliseconds);
    if (!m_takesPart) return;
    ClockState& clock = Clock();
    std::lock_guard<std::mutex> guard(clock.mutex);
    Participant& self = Self();
    m_savedKey = self.key;
    m_savedEnd = self.end;
    m_savedRealEnd = self.realEnd;
    self.waiting = false;
    self.signalled = false;
    self.key = key;
    self.end = milliseconds == INFINITE ? kNever : clock.now.load() + milliseconds;
    // A wait the other threads keep from ending never takes longer than it
    // would in real time: a thread blocked outside the platform (joining
    // another, say) cannot stop the clock for good.
    self.realEnd = m_realEnd;
}

ClockWait::~ClockWait() {
    if (!m_takesPart) return;
    ClockState& clock = Clock();
    std::lock_guard<std::mutex> guard(clock.mutex);
    Participant& self = Self();
    self.waiting = false;
    self.signalled = false;
    self.key = m_savedKey;
    self.end = m_savedEnd;
    self.realEnd = m_savedRealEnd;
}

bool ClockWait::Pause() {
    if (!m_takesPart) {
        // A thread outside the clock waits its time-out in real time, in
        // short steps so that it sees its signal.
        Steady::time_point now = Steady::now();
        if (now >= m_realEnd) return false;
        std::this_thread::sleep_for(
            std::min<Steady::duration>(m_realEnd - now, std::chrono::milliseconds(1)));
        return true;
    }
    ClockState& clock = Clock();
    std::unique_lock<std::mutex> lock(clock.mutex);
    Participant& self = Self();
    if (self.signalled) {
        self.signalled = false;
        return true;
    }
    self.waiting = true;
    NotifyOthers(clock);  // the others may all wait now
    for (;;) {
        if (self.signalled) {  // a signal at the end still counts
            self.signalled = false;
            self.waiting = false;
            return true;
        }
        if (clock.now.load() >= self.end) {
            self.waiting = false;
            return false;
        }
        if (AdvanceWhenAllWait(clock)) continue;
        if (Steady::now() >= self.realEnd) {
            AdvanceTo(clock, self.end);
            continue;
        }
        if (self.realEnd == Steady::time_point::max())
            clock.changed.wait(lock);
        else
            clock.changed.wait_until(lock, self.realEnd);
    }
}

void ClockWait::Idle() {
    if (!m_takesPart) return;
    ClockState& clock = Clock();
    std::lock_guard<std::mutex> guard(clock.mutex);
    Participant& self = Self();
    self.signalled = false;
    self.waiting = true;
    AdvanceWhenAllWait(clock);
    NotifyOthers(clock);
}

void Signal(WaitKey key) {
    ClockState& clock = Clock();
    std::lock_guard<std::mutex> guard(clock.mutex);
    bool any = false;
    for (Participant* p : clock.threads) {
        if (p->key != key) continue;
        p->signalled = true;
        p->waiting = false;
        any = true;
    }
    if (any) NotifyOthers(clock);
}

bool ClockIsVirtual() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return ClockIsVirtualHeld();
}

bool ClockIsVirtualHeld() { return HeldTerminal().profile.clock == ClockMode::Virtual; }

DWORD TicksHeld() {
    return ClockIsVirtualHeld() ? static_cast<DWORD>(Clock().now.load()) : RealTicks();
}

void SleepVirtual(DWORD milliseconds) {
    if (!TakesPart()) {
        ClockWait wait(0, milliseconds);
        while (wait.Pause()) {
        }
        return;
    }
    // ClockWait's construction, its pauses and its end, with the lock held
    // throughout but while blocked: no other thread can tell the two apart.
    // The wait's real end is read from the steady clock only once the wait
    // has to block: on this machine a read of it costs as much as the rest of
    // a sleep that ends at once (the common one: every other thread waits),
    // and more when it follows a system call, as in a pump after a read's log.
    ClockState& clock = Clock();
    std::unique_lock<std::mutex> lock(clock.mutex);
    Participant& self = Self();
    const WaitKey savedKey = self.key;
    const uint64_t savedEnd = self.end;
    const Steady::time_point savedRealEnd = self.realEnd;
    self.signalled = false;
    self.key = 0;
    self.end = clock.now.load() + milliseconds;
    self.realEnd = Steady::time_point::max();  // not read yet
    self.waiting = true;
    NotifyOthers(clock);  // the others may all wait now
    for (;;) {
        if (self.signalled) {  // never for key 0; Pause's answer, then a pause again
            self.signalled = false;
            NotifyOthers(clock);
            continue;
        }
        if (clock.now.load() >= self.end) break;
        if (AdvanceWhenAllWait(clock)) continue;
        const Steady::time_point now = Steady::now();
        if (self.realEnd == Steady::time_point::max())
            self.realEnd = now + std::chrono::milliseconds(milliseconds);
        if (now >= self.realEnd) {
            AdvanceTo(clock, self.end);
            continue;
        }
        clock.changed.wait_until(lock, self.realEnd);
    }
    self.waiting = false;
    self.signalled = false;
    self.key = savedKey;
    self.end = savedEnd;
    self.realEnd = savedRealEnd;
}

namespace {
// The running terminal's clock mode as its profile was last published.
std::atomic<bool> g_publishedVirtual{true};  // a profile's default
}  // namespace

void PublishClockMode(ClockMode mode) {
    g_publishedVirtual.store(mode == ClockMode::Virtual, std::memory_order_relaxed);
}

DWORD RunningTickCount() {
    if (g_publishedVirtual.load(std::memory_order_relaxed))
        return static_cast<DWORD>(Clock().now.load(std::memory_order_relaxed));
    return RealTicks();
}

}  // namespace vxsim::detail

namespace vxsim {

bool VirtualClock() { return detail::ClockIsVirtual(); }

void SetTickCount(DWORD ticks) {
    if (detail::ClockIsVirtual()) {
        detail::ClockState& clock = detail::Clock();
        std::lock_guard<std::mutex> guard(clock.mutex);
        clock.now.store(ticks);
        detail::AdvanceTo(clock, ticks);
        return;
    }
    std::lock_guard<std::mutex> guard(detail::g_realMutex);
    detail::g_realBase = detail::Steady::now();
    detail::g_realOffset = ticks;
}

void KeepThreadOutOfClock(bool out) {
    using namespace detail;
    if (t_clockPart == Part::Ended) return;
    if (out) {
        if (t_clockPart == Part::TakesPart) Remove(&Self());
        t_clockPart = Part::Outside;
    } else if (t_clockPart == Part::Outside) {
        t_clockPart = Part::TakesPart;
        Participant& self = Self();  // the record is made on the first use
        ClockState& clock = Clock();
        std::lock_guard<std::mutex> guard(clock.mutex);
        auto& threads = clock.threads;
        if (std::find(threads.begin(), threads.end(), &self) == threads.end())
            threads.push_back(&self);
    }
}

}  // namespace vxsim

extern "C" {

DWORD WINAPI GetTickCount() {
    VX_RELAY0(GetTickCount, "u");
    if (vxsim::detail::ClockIsVirtual())
        return static_cast<DWORD>(vxsim::detail::Clock().now.load());
    return vxsim::detail::RealTicks();
}

// Under the virtual clock a sleep is a wait that nothing signals; Sleep(0)
// gives up the time slice and takes no time.
void WINAPI Sleep(DWORD dwMilliseconds) {
    VX_RELAY(Sleep, "void ms", dwMilliseconds);
    if (dwMilliseconds != 0 && vxsim::detail::ClockIsVirtual()) {
        vxsim::detail::SleepVirtual(dwMilliseconds);
        return;
    }
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

}  // extern "C"
