// The image's logs: each call appends a line (or text) to its file in the
// image's logs/ folder and keeps what the control interface reads back in
// memory. Every call takes the terminal lock; the memory is emptied when a
// terminal starts. Without a running image's folder only memory is kept.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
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
// logs/journal.log (the line with its end).
void AppendJournal(std::string_view line);
// Keeps a relayed call and writes its line to logs/relay.log.
void AppendRelay(RelayEntry entry);
// Appends a line (with its end) to logs/reads.log.
void AppendRead(std::string_view line);
// Appends a line to logs/control.log (an action the control channel carried out).
void AppendControl(std::string line);
// Clearing a log truncates its file ("console.log", ...) and removes the
// older file its rotation kept.
void TruncateLog(const char* log);

// A journaled call as memory keeps it, with no storage of its own for a
// common call: its library and entry names by their place in the terminal's
// list of names (the few its engines use), its first arguments in place,
// further arguments and a flag record's words apart.
struct JournalRecord {
    static constexpr size_t kArgsInPlace = 3;
    uint64_t seq = 0;
    int64_t result = 0;
    DWORD time = 0;
    uint32_t library = 0;
    uint32_t entry = 0;
    uint32_t argCount = 0;
    int64_t args[kArgsInPlace] = {};
    std::unique_ptr<std::vector<int64_t>> moreArgs;
    std::unique_ptr<std::vector<uint32_t>> words;
};

// What the terminal has logged and holds in memory since it started (or the
// last clear): the control interface reads these. Each list keeps its latest
// entries (the profile's [logs] kept), each entry with its running number
// from 1 since the terminal started, so a reader by position sees what was
// trimmed; the console keeps at least its latest kept lines, and counts the
// characters it dropped from its front.
struct LogState {
    std::u16string console;
    uint64_t consoleDropped = 0;  // characters trimmed or cleared before console
    size_t consoleLines = 0;      // line ends in console
    std::deque<MessageBoxEntry> messageBoxes;
    uint64_t messageBoxSeq = 0;
    std::deque<JournalRecord> journal;
    uint64_t journalSeq = 0;
    std::vector<std::string> journalNames;  // the journal's library and entry names
    std::map<std::string, uint32_t, std::less<>> journalNameIndex;
    std::vector<ViewEntry> view;
    std::deque<RelayEntry> relay;  // in the order the calls returned
    uint64_t relaySeq = 0;
};
LogState& Logs();
// How many entries of each in-memory list are kept; the caller holds Lock().
size_t KeptEntries();
// Drops the oldest entries of a list beyond the kept number.
template <typename T>
void TrimFront(std::deque<T>* list) {
    const size_t kept = KeptEntries();
    while (list->size() > kept) list->pop_front();
}

}  // namespace vxsim::detail
