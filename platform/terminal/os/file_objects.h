// Internal seam between the file and device families: opening the "DIO1:"
// driver from CreateFileW, and the share check other readers of files apply.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/types.h"

namespace vxsim::detail {

// Opens a device named by CreateFileW ("DIO1:"); INVALID_HANDLE_VALUE and
// the error when the terminal has no such device.
HANDLE OpenDevice(std::u16string_view device, DWORD access, DWORD* error);

// Whether an open with that access and share mode would be allowed by the
// handles now open on the host file st describes (true for a file nobody
// holds open).
bool ShareAllows(const struct stat& st, DWORD access, DWORD share);

}  // namespace vxsim::detail
