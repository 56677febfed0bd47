// The relay trace as vxterm shows it: the --relay options, and relay lines
// for a person, with the message pump's polling folded into one line.
#pragma once

#include <string>
#include <vector>

#include "cli.h"
#include "platform/control.h"

namespace vxterm {

// The flags a verb with a relay accepts.
inline const char kRelayFlag[] = "--relay";
inline const char kRelayAllFlag[] = "--relay=all";
// Off, the loaded libraries' calls (--relay) or every caller's (--relay=all).
vxsim::RelayMode RelayOption(const Args& args);

// Lines of logs/relay.log as they are, but for runs of three or more polls
// of an empty message queue (GetTickCount, and PeekMessageW answering FALSE),
// each shown as one line:
//     #FIRST..#LAST START..END THREAD MODULE polled N times (GetTickCount, PeekMessageW = FALSE)
std::vector<std::string> FoldPolls(const std::vector<std::string>& lines);
// The calls recorded since the last call, by their running numbers, folded.
std::vector<std::string> TakeRelayLines();

}  // namespace vxterm
