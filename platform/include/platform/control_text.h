// Text conversions between the platform's UTF-16 and the UTF-8 of the
// control interface's strings, host paths and logs. Pure functions: any
// thread. Invalid input (a lone surrogate, bytes that are not UTF-8) becomes
// U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace vxsim {

VXPLATFORM_API std::string ToUtf8(std::u16string_view text);
VXPLATFORM_API std::u16string ToUtf16(std::string_view text);

}  // namespace vxsim
