// The handle table: handle values are given out in steps of 4 from 0x1000,
// as the terminal's kernel does, and never reused while the process runs.
#include "handles.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "terminal.h"

namespace vxsim::detail {
namespace {

// Maps numeric handle values to shared kernel objects in one process-wide table, reached under the
// terminal lock. AddHandle files an object under a fresh number, lookups hand out shared
// references, and RemoveHandle drops only the table's own, so an object outlives its handle while
// a caller still holds it.
struct HandleTable {
    uintptr_t next = 0x1000;
    std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};
HandleTable& Handles() {
    static HandleTable table;
    return table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    HandleTable& table = Handles();
    uintptr_t value = table.next;
    // Removing 0x1000 does not bring it back: the next handle is still 0x1004, so a stale value
    // finds nothing.
    table.next += 4;
    table.objects[value] = std::move(object);
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto& objects = Handles().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
    // Must stay declared before the guard, since locals are destroyed in reverse order.
    std::shared_ptr<KernelObject> object;  // released after the lock
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto& objects = Handles().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == objects.end()) return false;
    object = std::move(it->second);
    objects.erase(it);
    return true;
}

// Returns a snapshot in ascending handle order; later additions or removals do not disturb a
// caller's loop.
std::vector<std::pair<HANDLE, std::shared_ptr<KernelObject>>> AllHandles() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::vector<std::pair<HANDLE, std::shared_ptr<KernelObject>>> all;
    for (const auto& [value, object] : Handles().objects)
        all.emplace_back(reinterpret_cast<HANDLE>(value), object);
    return all;
}

}  // namespace vxsim::detail
