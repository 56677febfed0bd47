// The image's logs: each call appends a line (or text) to its file in the
// image's logs/ folder and keeps what the control interface reads back in
// memory. Every call takes the terminal lock; the memory is emptied when a
// terminal starts. Without a running image's folder only memory is kept.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control_input.h"
#include "platform/control_logs.h"

namespace vxsim::detail {

// logs/console.log, echoed on stderr when the profile asks for it.
void AppendConsole(std::u16string_view text);
// logs/msgbox.log.
void AppendMessageBox(const MessageBoxEntry& box);
// logs/journal.log (the line without its end).
void AppendJournal(std::string line);
// Keeps a relayed call and writes its line to logs/relay.log.
void AppendRelay(RelayEntry entry);
// Appends a line to logs/reads.log.
void AppendRead(std::string line);
// Clearing a log truncates its file ("console.log", ...) and removes the
// older file its rotation kept.
void TruncateLog(const char* log);

// What the terminal has logged and holds in memory since it started (or the
// last clear): the control interface reads these.
struct LogState {
    std::u16string console;
    std::vector<MessageBoxEntry> messageBoxes;
    std::vector<JournalEntry> journal;
    std::vector<ViewEntry> view;
    std::deque<RelayEntry> relay;  // in the order the calls returned, the latest kRelayKept
    uint64_t relaySeq = 0;
};
LogState& Logs();

}  // namespace vxsim::detail
