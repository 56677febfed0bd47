// Internal: merging a registry export (.reg) into a hive (reg_import.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxsim::detail {

struct Hive;

// Merges the .reg file's bytes over base into *merged: keys and values of
// HKEY_LOCAL_MACHINE set, "[-KEY]" and "NAME"=- deleted, keys of other roots
// skipped with a warning each. On a line it cannot take, answers false with
// "line N: reason" and leaves *merged untouched. Needs a running terminal
// for the code page of an 8-bit REGEDIT4 file.
bool MergeRegFile(std::string_view bytes, const Hive& base, Hive* merged,
                  std::vector<std::string>* warnings, std::string* error);

}  // namespace vxsim::detail
