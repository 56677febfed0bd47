// The image's logs: appended to their files in logs/ and kept in memory for
// the control interface.
#include "logs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "image_files.h"
#include "terminal.h"

namespace vxsim::detail {
namespace {

// Appends to a log of the held image in one write. A log that cannot be
// written (a full disk, a replaced image) never fails the call that logs.
void AppendToFile(const char* log, const std::string& text) {
    const int dirFd = ImageFolderFd();
    if (dirFd < 0 || StorageFaultErrno(StoragePart::Logs) != 0 || ImageFolderLost()) return;
    const std::string path = std::string("logs/") + log;
    int fd =
        openat(dirFd, path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return;
    ssize_t written = write(fd, text.data(), text.size());
    (void)written;
    close(fd);
}

}  // namespace

void AppendConsole(std::u16string_view text) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    TerminalState& state = Terminal();
    Logs().console += text;
    std::string utf8 = ToUtf8(text);
    AppendToFile("console.log", utf8);
    if (state.profile.consoleEcho) {
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
}

void AppendMessageBox(const MessageBoxEntry& box) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Logs().messageBoxes.push_back(box);
    AppendToFile("msgbox.log", FormatMessageBoxEntry(box) + "\n");
}

void AppendJournal(const std::string& line) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    AppendToFile("journal.log", line + "\n");
}

void AppendRelay(RelayEntry entry) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    AppendToFile("relay.log", FormatRelayEntry(entry) + "\n");
    // The log file keeps every call; memory keeps the latest ones, so a relay
    // left on for hours (a real clock polls thousands of times an open) stays bounded.
    std::deque<RelayEntry>& kept = Logs().relay;
    kept.push_back(std::move(entry));
    if (kept.size() > kRelayKept) kept.pop_front();
}

void AppendRead(const std::string& line) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    AppendToFile("reads.log", line + "\n");
}

LogState& Logs() {
    static LogState logs;
    return logs;
}

}  // namespace vxsim::detail
