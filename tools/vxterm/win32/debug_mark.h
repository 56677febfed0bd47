// The mark vxterm.exe sends to the debug console after each step's result,
// when its output is flushed: vxdebug.exe prints the console lines it caught
// since the last mark there, below that step, as vxterm shows them on the
// simulated terminal.
#pragma once

namespace vxterm {

inline constexpr wchar_t kStepMark[] = L"\x1bvxterm: end of step";

}  // namespace vxterm
