// The image's logs: appended to their files in logs/ and kept in memory for
// the control interface.
#include "logs.h"

#include <cstdio>
#include <mutex>

#include "terminal.h"

namespace vxsim::detail {
namespace {

void AppendToFile(const std::string& path, const std::string& text) {
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

std::string LogPath(const char* name) {
    TerminalState& state = Terminal();
    if (state.dir.empty()) return {};
    return state.dir + "/logs/" + name;
}

}  // namespace

void AppendConsole(std::u16string_view text) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    TerminalState& state = Terminal();
    Logs().console += text;
    std::string utf8 = ToUtf8(text);
    AppendToFile(LogPath("console.log"), utf8);
    if (state.profile.consoleEcho) {
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
}

void AppendMessageBox(const MessageBoxEntry& box) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Logs().messageBoxes.push_back(box);
    AppendToFile(LogPath("msgbox.log"), FormatMessageBoxEntry(box) + "\n");
}

void AppendJournal(const std::string& line) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    AppendToFile(LogPath("journal.log"), line + "\n");
}

void AppendRelay(RelayEntry entry) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    AppendToFile(LogPath("relay.log"), FormatRelayEntry(entry) + "\n");
    // The log file keeps every call; memory keeps the latest ones, so a relay
    // left on for hours (a real clock polls thousands of times an open) stays bounded.
    std::deque<RelayEntry>& kept = Logs().relay;
    kept.push_back(std::move(entry));
    if (kept.size() > kRelayKept) kept.pop_front();
}

void AppendRead(const std::string& line) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    AppendToFile(LogPath("reads.log"), line + "\n");
}

LogState& Logs() {
    static LogState logs;
    return logs;
}

}  // namespace vxsim::detail
