// The scanner's view, the engine journal and the readers of the in-memory
// console and message-box logs of the control interface.
#include <algorithm>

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

namespace {

// The place of a journal name in the terminal's list, added when new; the
// last place found is tried first (an engine journals its library's name on
// every call). The caller holds Lock().
uint32_t NamePlace(const std::string& name, uint32_t* last) {
    detail::LogState& logs = Logs();
    if (*last < logs.journalNames.size() && logs.journalNames[*last] == name) return *last;
    auto it = logs.journalNameIndex.find(std::string_view(name));
    if (it == logs.journalNameIndex.end()) {
        it = logs.journalNameIndex.emplace(name, uint32_t(logs.journalNames.size())).first;
        logs.journalNames.push_back(name);
    }
    return *last = it->second;
}

JournalEntry EntryOf(const detail::JournalRecord& record) {
    const detail::LogState& logs = Logs();
    JournalEntry entry;
    entry.time = record.time;
    entry.library = logs.journalNames[record.library];
    entry.entry = logs.journalNames[record.entry];
    const size_t inPlace = std::min<size_t>(record.argCount, detail::JournalRecord::kArgsInPlace);
    entry.args.assign(record.args, record.args + inPlace);
    if (record.moreArgs)
        entry.args.insert(entry.args.end(), record.moreArgs->begin(), record.moreArgs->end());
    if (record.words) entry.words = *record.words;
    entry.result = record.result;
    entry.seq = record.seq;
    return entry;
}

}  // namespace

void JournalCall(const JournalEntry& entry) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // The profile is read once: the lock keeps it as it is for the call.
    const Profile& profile = detail::HeldTerminal().profile;
    if (!profile.journal) return;
    const DWORD time = GetTickCount();
    // The line from the call as it came, with the time it is journaled, in a
    // buffer that keeps its storage from line to line.
    static std::string& line = *new std::string;  // lines may outlast static destruction
    line.clear();
    AppendJournalLine(entry, time, &line);
    line += '\n';
    detail::LogState& logs = Logs();
    const uint64_t seq = ++logs.journalSeq;
    // Once the list is full the call takes the place of the oldest one; with
    // none kept at all, memory keeps nothing.
    std::deque<detail::JournalRecord>& journal = logs.journal;
    const size_t kept = profile.logKept;
    if (kept > 0) {
        if (journal.size() >= kept) {
            detail::JournalRecord reused = std::move(journal.front());
            journal.pop_front();
            journal.push_back(std::move(reused));
            while (journal.size() > kept) journal.pop_front();  // the profile kept fewer
        } else {
            journal.emplace_back();
        }
        detail::JournalRecord& record = journal.back();
        static uint32_t lastLibrary = 0, lastEntry = 0;
        record.library = NamePlace(entry.library, &lastLibrary);
        record.entry = NamePlace(entry.entry, &lastEntry);
        record.argCount = static_cast<uint32_t>(entry.args.size());
        const size_t inPlace = std::min(entry.args.size(), detail::JournalRecord::kArgsInPlace);
        std::copy(entry.args.begin(), entry.args.begin() + inPlace, record.args);
        if (entry.args.size() > inPlace)
            record.moreArgs = std::make_unique<std::vector<int64_t>>(entry.args.begin() + inPlace,
                                                                     entry.args.end());
        else if (record.moreArgs)
            record.moreArgs.reset();
        if (!entry.words.empty())
            record.words = std::make_unique<std::vector<uint32_t>>(entry.words);
        else if (record.words)
            record.words.reset();
        record.result = entry.result;
        record.time = time;
        record.seq = seq;
    } else {
        journal.clear();
    }
    detail::AppendJournal(line);
}

std::vector<JournalEntry> Journal() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::vector<JournalEntry> list;
    list.reserve(Logs().journal.size());
    for (const detail::JournalRecord& record : Logs().journal) list.push_back(EntryOf(record));
    return list;
}

void ClearJournal() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Logs().journal.clear();
    Logs().journalNames.clear();
    Logs().journalNameIndex.clear();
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
