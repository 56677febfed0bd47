// Events and waits: CreateEventW, SetEvent, ResetEvent, WaitForSingleObject,
// and the control interface's SignalWaitEvent.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "clock_internal.h"
#include "faults.h"
#include "handles.h"
#include "platform/control.h"
#include "platform/sync.h"
#include "platform/sysinfo.h"
#include "relay.h"
#include "terminal.h"

namespace vxsim::detail {
namespace {

// The event itself, shared by every handle that names it.
struct EventState {
    std::mutex mutex;
    std::condition_variable signalled;
    bool manualReset = false;
    bool set = false;
    std::u16string name;
};

// One open handle to an event; the event lives while any handle does.
struct EventObject : KernelObject {
    explicit EventObject(std::shared_ptr<EventState> s) : state(std::move(s)) {}
    const char* Kind() const override { return "event"; }
    std::u16string Name() const override { return state->name; }
    std::shared_ptr<EventState> state;
};

// Named events by name (names are case-sensitive, as for every kernel object).
std::mutex g_namesMutex;
std::map<std::u16string, std::weak_ptr<EventState>> g_named;

// The handle that SignalWaitEvent keeps open in the terminal; guarded by the
// terminal lock, which the handle table takes anyway (a lock of its own
// would come before the terminal's on the way in and after it at the end of
// the process).
HANDLE g_waitEventHandle = nullptr;

std::shared_ptr<EventState> EventOf(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<EventObject>(FindHandle(handle));
    return object ? object->state : nullptr;
}

void DropEvents() {
    {
        std::lock_guard<std::mutex> guard(g_namesMutex);
        g_named.clear();
    }
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_waitEventHandle = nullptr;
}

// Handles are dropped by the end of the process; the names go with them.
const bool g_registered = (OnPhase(Phase::EndProcess, 40, DropEvents), true);

// Takes the signal if the event is set; an automatic-reset event is reset by
// the wait it satisfies. The caller holds the event's mutex.
bool TakeSignal(EventState& event) {
    if (!event.set) return false;
    if (!event.manualReset) event.set = false;
    return true;
}

}  // namespace
}  // namespace vxsim::detail

using vxsim::detail::EventState;

extern "C" {

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                           BOOL bInitialState, LPCWSTR lpName) {
    VX_RELAY(CreateEventW, "h h b b s", lpEventAttributes, bManualReset, bInitialState, lpName);
    if (vxsim::detail::FailByFault(vxsim::Fault::CreateEvent)) return nullptr;
    using namespace vxsim::detail;
    std::shared_ptr<EventState> state;
    bool existed = false;
    if (lpName && *lpName) {
        std::u16string name(lpName);
        std::lock_guard<std::mutex> guard(g_namesMutex);
        state = g_named[name].lock();
        if (state) {
            // Opening an existing event keeps its reset mode and state.
            existed = true;
        } else {
            state = std::make_shared<EventState>();
            state->manualReset = bManualReset != FALSE;
            state->set = bInitialState != FALSE;
            state->name = name;
            g_named[name] = state;
        }
    } else {
        state = std::make_shared<EventState>();
        state->manualReset = bManualReset != FALSE;
        state->set = bInitialState != FALSE;
    }
    HANDLE handle = AddHandle(std::make_shared<EventObject>(state));
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
    VX_RELAY(SetEvent, "b h", hEvent);
    using namespace vxsim::detail;
    auto event = EventOf(hEvent);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(event->mutex);
        event->set = true;
        // Its waiters count as running from this moment, so the virtual
        // clock cannot move before they have taken the signal.
        Signal(EventKey(event.get()));
    }
    event->signalled.notify_all();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
    VX_RELAY(ResetEvent, "b h", hEvent);
    auto event = vxsim::detail::EventOf(hEvent);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(event->mutex);
    event->set = false;
    return TRUE;
}

// A wait on a set event takes no time. Under the virtual clock a timed wait
// ends at its signal, at the virtual time then current, or when the clock
// reaches its time-out (the clock moves only while every thread taking part
// waits); an infinite wait counts as waiting until the signal.
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    VX_RELAY(WaitForSingleObject, "wait h ms", hHandle, dwMilliseconds);
    using namespace vxsim::detail;
    auto event = EventOf(hHandle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const bool virtualClock = ClockIsVirtual();
    {
        std::lock_guard<std::mutex> lock(event->mutex);
        if (TakeSignal(*event)) return WAIT_OBJECT_0;
    }
    if (dwMilliseconds == 0) return WAIT_TIMEOUT;
    ClockWait wait(EventKey(event.get()), dwMilliseconds);
    if (dwMilliseconds == INFINITE) {
        std::unique_lock<std::mutex> lock(event->mutex);
        while (!TakeSignal(*event)) {
            wait.Idle();
            event->signalled.wait(lock);
        }
        return WAIT_OBJECT_0;
    }
    if (virtualClock) {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(event->mutex);
                if (TakeSignal(*event)) return WAIT_OBJECT_0;
            }
            if (!wait.Pause()) return WAIT_TIMEOUT;
        }
    }
    std::unique_lock<std::mutex> lock(event->mutex);
    if (event->signalled.wait_for(lock, std::chrono::milliseconds(dwMilliseconds),
                                  [&] { return event->set; })) {
        TakeSignal(*event);
        return WAIT_OBJECT_0;
    }
    return WAIT_TIMEOUT;
}

}  // extern "C"

namespace vxsim {

// Plays the platform program that signals "WaitEvent": it keeps its own handle
// open, so the event outlives the library's handle.
void SignalWaitEvent() {
    using namespace detail;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!g_waitEventHandle || !EventOf(g_waitEventHandle)) {
        DWORD saved = GetLastError();
        g_waitEventHandle = CreateEventW(nullptr, FALSE, FALSE, u"WaitEvent");
        SetLastError(saved);
    }
    SetEvent(g_waitEventHandle);
}

}  // namespace vxsim
