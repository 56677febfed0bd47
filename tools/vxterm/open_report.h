// Why the library refused or failed an open, told from what it reported
// itself: its load and support-report lines on the debug console, the engine
// library it loaded and that file's version block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxterm {

// The explanation of an open that answered result (none for 1), one line
// each, from the diagnostic twin's console lines of its load and of the open.
std::vector<std::string> ExplainOpen(int32_t result, const std::vector<std::string>& loadLines,
                                     const std::vector<std::string>& openLines);

// Opens and closes the scanner on a scratch copy of the image in dir (the
// image itself stays as it is) under a virtual clock; answers the open's
// result and, when it is not 1, the explanation.
int32_t ProbeOpen(const std::string& dir, std::vector<std::string>* why, std::string* error);

}  // namespace vxterm
