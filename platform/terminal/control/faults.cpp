// Fault injection: one armed error per kind of call, taken by the first call
// of that kind and then gone.
#include "faults.h"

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

}  // namespace

bool TakeFault(Fault fault, DWORD* error) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto& faults = ArmedFaults();
    auto it = faults.find(fault);
    if (it == faults.end()) return false;
    if (error) *error = it->second;
    faults.erase(it);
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
}

}  // namespace detail

void FailNext(Fault fault, DWORD error) {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    detail::ArmedFaults()[fault] = error;
}

}  // namespace vxsim
