// The image's logs: each call appends a line (or text) to its file in the
// image's logs/ folder and keeps what the control interface reads back in
// memory. Every call takes the terminal lock or is made under it; the
// memory is emptied when a terminal starts. Without a running image's folder
// only memory is kept.
#pragma once

#include <atomic>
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
// Writes the journal's line (with its end) to logs/journal.log; the caller
// holds Lock() (it keeps the call in memory under the same hold).
void AppendJournal(std::string_view line);
// Writes a relayed call's line (with its end) to logs/relay.log; the
// caller holds Lock() (it keeps the call under the same hold).
void WriteRelayLine(std::string_view line);
// Appends a read's line (with its end) to logs/reads.log; the caller holds
// Lock() (the dispatch it logs runs under it).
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

// A relayed call as memory keeps it, with no storage of its own for a
// common call: its module's name kept for good by the relay, its function's
// name the hook's literal, its arguments' and result's texts in place (the
// relay's pieces, each after its size), on the heap only when they are long.
struct RelayRecord {
    static constexpr size_t kTextInPlace = 64;
    uint64_t seq = 0;
    const std::string* module = nullptr;
    const char* function = nullptr;
    DWORD start = 0;
    DWORD elapsed = 0;
    DWORD thread = 0;
    DWORD lastError = 0;
    int depth = 0;
    uint32_t argCount = 0;
    uint32_t textSize = 0;
    uint32_t longCapacity = 0;
    std::unique_ptr<char[]> longText;
    char text[kTextInPlace];

    void SetText(std::string_view pieces);
    std::string_view Text() const {
        return std::string_view(textSize > kTextInPlace ? longText.get() : text, textSize);
    }
};

// The relayed calls memory keeps, in the order they returned: a ring of
// blocks of slots that grows a block at a time up to the kept number of
// calls, and from then on reuses the oldest call's slot for the next: a kept
// call costs no allocation of its own, and none is moved as the ring grows.
class RelayRing {
public:
    // The slot for the next call, or null when no call is kept.
    RelayRecord* Next(size_t kept);
    size_t size() const { return count_; }
    // The i-th oldest call.
    const RelayRecord& operator[](size_t i) const { return Slot(Place(i)); }
    void clear() {
        blocks_.clear();
        head_ = count_ = 0;
    }

private:
    static constexpr size_t kBlock = 256;
    size_t Capacity() const { return blocks_.size() * kBlock; }
    size_t Place(size_t i) const {
        const size_t at = head_ + i;
        return at < Capacity() ? at : at - Capacity();
    }
    RelayRecord& Slot(size_t place) const { return blocks_[place / kBlock][place % kBlock]; }
    std::vector<std::unique_ptr<RelayRecord[]>> blocks_;
    size_t head_ = 0;
    size_t count_ = 0;
};

// A running number taken without the terminal lock: a relayed call numbers
// itself as it starts, and takes the lock only once, as it returns.
struct RunningNumber {
    std::atomic<uint64_t> last{0};
    RunningNumber() = default;
    RunningNumber(const RunningNumber& other) : last(other.last.load()) {}
    RunningNumber& operator=(const RunningNumber& other) {
        last.store(other.last.load());
        return *this;
    }
    uint64_t Next() { return last.fetch_add(1, std::memory_order_relaxed) + 1; }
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
    RelayRing relay;
    RunningNumber relaySeq;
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
