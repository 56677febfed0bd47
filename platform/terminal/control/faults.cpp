// Fault injection: one armed error per kind of call, taken by the first call
// of that kind and then gone.
#include "faults.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/sysinfo.h"
#include "terminal.h"

namespace vxsim {
namespace detail {
namespace {

std::map<Fault, DWORD>& ArmedFaults() {
    static std::map<Fault, DWORD> faults;
    return faults;
}

// How many faults are armed, changed under the lock with the map: a call of
// a kind that can fail by a fault looks here first, without the lock, and
// takes it only when one is armed. A fault armed before the call (in any
// order the program can see) is seen.
std::atomic<size_t> g_armed{0};

}  // namespace

bool TakeFault(Fault fault, DWORD* error) {
    if (g_armed.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto& faults = ArmedFaults();
    auto it = faults.find(fault);
    if (it == faults.end()) return false;
    if (error) *error = it->second;
    faults.erase(it);
    g_armed.store(faults.size(), std::memory_order_release);
    return true;
}

bool FailByFault(Fault fault) {
    DWORD error = 0;
    if (!TakeFault(fault, &error)) return false;
    SetLastError(error);
    return true;
}

void ClearFaults() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    ArmedFaults().clear();
    g_armed.store(0, std::memory_order_release);
}

}  // namespace detail

void FailNext(Fault fault, DWORD error) {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    detail::ArmedFaults()[fault] = error;
    detail::g_armed.store(detail::ArmedFaults().size(), std::memory_order_release);
}

}  // namespace vxsim
