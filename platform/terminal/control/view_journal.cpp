// The scanner's view, the engine journal and the readers of the in-memory
// console and message-box logs of the control interface.
#include "logs.h"
#include "platform/sync.h"
#include "terminal.h"

namespace vxsim {

using detail::Lock;
using detail::Logs;

void PutInView(const ViewEntry& entry) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    detail::Terminal();
    Logs().view.push_back(entry);
}

void ClearView() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Logs().view.clear();
}

std::vector<ViewEntry> View() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Logs().view;
}

void JournalCall(const JournalEntry& entry) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!detail::Terminal().profile.journal) return;
    JournalEntry timed = entry;
    timed.time = GetTickCount();
    timed.seq = ++Logs().journalSeq;
    std::string line = FormatJournalEntry(timed);
    Logs().journal.push_back(std::move(timed));
    detail::TrimFront(&Logs().journal);
    detail::AppendJournal(std::move(line));
}

std::vector<JournalEntry> Journal() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return std::vector<JournalEntry>(Logs().journal.begin(), Logs().journal.end());
}

void ClearJournal() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Logs().journal.clear();
    detail::TruncateLog("journal.log");
}

std::u16string ConsoleText() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Logs().console;
}

std::u16string ConsoleTextFrom(uint64_t* position) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    const detail::LogState& logs = Logs();
    const uint64_t end = logs.consoleDropped + logs.console.size();
    uint64_t from = *position;
    if (from > end) from = end;  // a position of an earlier terminal's console
    if (from < logs.consoleDropped) from = logs.consoleDropped;
    *position = end;
    return logs.console.substr(static_cast<size_t>(from - logs.consoleDropped));
}

void ClearConsole() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Logs().consoleDropped += Logs().console.size();
    Logs().console.clear();
    Logs().consoleLines = 0;
    detail::TruncateLog("console.log");
}

std::vector<std::u16string> MessageBoxes() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::vector<std::u16string> texts;
    for (const MessageBoxEntry& box : Logs().messageBoxes) texts.push_back(box.text);
    return texts;
}

std::vector<MessageBoxEntry> MessageBoxLog() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return std::vector<MessageBoxEntry>(Logs().messageBoxes.begin(), Logs().messageBoxes.end());
}

void ClearMessageBoxes() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Logs().messageBoxes.clear();
    detail::TruncateLog("msgbox.log");
}

}  // namespace vxsim
