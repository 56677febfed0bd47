// The image's own files (registry.reg, profile.ini, the channel's record)
// written whole, so that a reader never sees half a file.
#pragma once

#include <string>

namespace vxsim::detail {

// Writes content to path.tmp.PID and renames it over path; false (and
// nothing left behind) when any step fails.
bool WriteFileAtomically(const std::string& path, const std::string& content);

}  // namespace vxsim::detail
