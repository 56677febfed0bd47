// The running terminal's profile as the engine libraries see it: a copy of
// its engine switches that CurrentEngineSwitches (control_image.h) reads without a
// lock, published under the terminal's lock whenever the profile changes.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/control_image.h"

namespace vxsim::detail {

std::atomic<uint64_t>& PackedEngineSwitches();
uint64_t PackEngineSwitches(const Profile& profile);
void PublishEngineSwitches(const Profile& profile);

}  // namespace vxsim::detail
