// The terminal's clock: GetTickCount, Sleep, and the virtual clock that tests
// run on (nothing waits for real; waits move the clock instead).
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "clock_internal.h"
#include "platform/control.h"
#include "platform/sync.h"
#include "terminal.h"

namespace vxsim::detail {
namespace {

using Steady = std::chrono::steady_clock;

// The virtual clock: milliseconds since the terminal started, wrapping at 32
// bits like the platform's tick count.
std::atomic<DWORD> g_virtualTicks{0};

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

void ResetClock() {
    g_virtualTicks = 0;
    std::lock_guard<std::mutex> guard(g_realMutex);
    g_realBase = Steady::now();
    g_realOffset = 0;
}

// The terminal starts its clock at 0.
const bool g_registered = (OnPhase(Phase::Start, 0, ResetClock), true);

}  // namespace

bool ClockIsVirtual() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Terminal().profile.clock == ClockMode::Virtual;
}

void AdvanceClock(DWORD milliseconds) {
    if (ClockIsVirtual()) g_virtualTicks.fetch_add(milliseconds);
}

}  // namespace vxsim::detail

namespace vxsim {

bool VirtualClock() { return detail::ClockIsVirtual(); }

void SetTickCount(DWORD ticks) {
    if (detail::ClockIsVirtual()) {
        detail::g_virtualTicks = ticks;
        return;
    }
    std::lock_guard<std::mutex> guard(detail::g_realMutex);
    detail::g_realBase = detail::Steady::now();
    detail::g_realOffset = ticks;
}

}  // namespace vxsim

extern "C" {

DWORD WINAPI GetTickCount() {
    if (vxsim::detail::ClockIsVirtual()) return vxsim::detail::g_virtualTicks.load();
    return vxsim::detail::RealTicks();
}

// Under the virtual clock a sleep only moves the clock; Sleep(0) gives up the
// time slice and takes no time.
void WINAPI Sleep(DWORD dwMilliseconds) {
    if (vxsim::detail::ClockIsVirtual()) {
        vxsim::detail::AdvanceClock(dwMilliseconds);
        return;
    }
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

}  // extern "C"
