// Internal: the wide formatted print into a string of any length, for the
// framework's string class and the debug console.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/types.h"

namespace vxsim::detail {

// Formats as vxvsnwprintf does, without a length limit.
std::u16string FormatWide(LPCWSTR format, va_list args);

}  // namespace vxsim::detail
