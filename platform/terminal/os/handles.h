// The handle table: the kernel objects (files, devices, events) behind the
// HANDLEs the platform gives out. Every call takes the terminal lock; the
// table belongs to the simulated process and is emptied when it ends.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace vxsim::detail {

struct KernelObject {
    virtual ~KernelObject() = default;
    virtual const char* Kind() const = 0;
    virtual std::u16string Name() const { return {}; }
};
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
// False when the handle is not open. The object is released after the lock,
// so its destructor may take other locks.
bool RemoveHandle(HANDLE handle);
std::vector<std::pair<HANDLE, std::shared_ptr<KernelObject>>> AllHandles();

}  // namespace vxsim::detail
