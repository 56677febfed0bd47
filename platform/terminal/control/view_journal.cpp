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
    std::string line = FormatJournalEntry(timed);
    Logs().journal.push_back(std::move(timed));
    detail::AppendJournal(std::move(line));
}

std::vector<JournalEntry> Journal() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Logs().journal;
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

void ClearConsole() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Logs().console.clear();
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
    return Logs().messageBoxes;
}

void ClearMessageBoxes() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Logs().messageBoxes.clear();
    detail::TruncateLog("msgbox.log");
}

}  // namespace vxsim
