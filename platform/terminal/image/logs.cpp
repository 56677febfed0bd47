// The image's logs: appended to their files in logs/ by one writer (kept
// open, one write a line, rotated at the profile's cap) and kept in memory
// for the control interface.
#include "logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "image_files.h"
#include "platform/control_text.h"
#include "terminal.h"

namespace vxsim::detail {
namespace {

// The logs' files of the held image, kept open for appending, each with its
// size as this writer has seen it; closed when the terminal stops or the
// image folder changes. A log is found by the address of the name it was
// last asked for by (the callers' literals), else by the name itself: a
// handful of logs, looked up on every line. The caller holds Lock().
struct OpenLog {
    std::string name;
    const char* asked = nullptr;
    int fd = -1;
    uint64_t size = 0;
    bool linkTold = false;  // a link at its name was reported on stderr
};
struct LogFiles {
    int dirFd = -1;              // the image folder they were opened in
    std::vector<OpenLog> files;  // never more than the platform's logs
};
LogFiles& Files() {
    static LogFiles* files = new LogFiles;  // logging may outlast static destruction
    return *files;
}

OpenLog& LogSlot(LogFiles& files, const char* log) {
    for (OpenLog& open : files.files)
        if (open.asked == log) return open;
    for (OpenLog& open : files.files)
        if (open.name == log) {
            open.asked = log;
            return open;
        }
    files.files.emplace_back();
    files.files.back().name = log;
    files.files.back().asked = log;
    return files.files.back();
}

void CloseLogs() {
    LogFiles& files = Files();
    for (OpenLog& open : files.files)
        if (open.fd >= 0) close(open.fd);
    files.files.clear();
    files.dirFd = -1;
}
const bool g_closeAtStop = (OnPhase(Phase::Stop, 0, CloseLogs), true);

bool OpenLogFile(int dirFd, const std::string& path, OpenLog* log) {
    log->fd =
        openat(dirFd, path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (log->fd < 0) {
        // A link at a log's name is never followed (it could lead to any file
        // the user may write): its lines are dropped, and the user is told
        // once while the terminal runs, rather than left to wonder.
        if (errno == ELOOP && !log->linkTold) {
            log->linkTold = true;
            std::fprintf(stderr,
                         "vxplatform: %s/%s is a link, which the terminal does not follow: "
                         "its lines are not written\n",
                         HeldTerminal().dir.c_str(), path.c_str());
        }
        return false;
    }
    struct stat st {};
    log->size = fstat(log->fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}

// A log's file, relative to the image folder.
std::string LogFilePath(const char* log) { return std::string("logs/") + log; }

// The open file of a log of the held image, or null when it cannot be had
// (no image held, a storage fault, the folder replaced). A log already open
// is found without building its path: a line costs its write.
OpenLog* FindLog(const char* log, int* dirFd) {
    *dirFd = ImageFolderFd();
    if (*dirFd < 0 || StorageFaultErrno(StoragePart::Logs) != 0 || ImageFolderLost())
        return nullptr;
    LogFiles& files = Files();
    if (files.dirFd != *dirFd) {
        CloseLogs();
        files.dirFd = *dirFd;
    }
    OpenLog& open = LogSlot(files, log);
    if (open.fd < 0 && !OpenLogFile(*dirFd, LogFilePath(log), &open)) return nullptr;
    return &open;
}

// The one writer of every log: the text (whole lines) reaches the kernel in
// one write(2) before the call that logs returns. At the profile's cap the
// file is renamed NAME.log.1 (replacing the older one) and a new file is
// started; a text longer than the cap still goes in whole. A log that cannot
// be written (a full disk, a replaced image) never fails the call that logs.
void AppendToFile(const char* log, std::string_view text) {
    int dirFd = -1;
    OpenLog* open = FindLog(log, &dirFd);
    if (!open || text.empty()) return;
    const uint64_t cap = HeldTerminal().profile.logCap;
    if (open->size > 0 && open->size + text.size() > cap) {
        const std::string path = LogFilePath(log), older = path + ".1";
        close(open->fd);
        open->fd = -1;
        // The older file is removed first: renamed over, ext4 would write the
        // whole full log out at once (its guard for files replaced by a
        // rename), milliseconds on the call that rotates, and the disk's
        // writes competing with the lines after it.
        unlinkat(dirFd, older.c_str(), 0);
        renameat(dirFd, path.c_str(), dirFd, older.c_str());
        if (!OpenLogFile(dirFd, path, open)) return;
    }
    ssize_t written = write(open->fd, text.data(), text.size());
    while (written < 0 && errno == EINTR) written = write(open->fd, text.data(), text.size());
    if (written > 0) open->size += static_cast<uint64_t>(written);
}

}  // namespace

void AppendConsole(std::u16string_view text) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    TerminalState& state = Terminal();
    LogState& logs = Logs();
    logs.console += text;
    for (char16_t c : text) logs.consoleLines += c == u'\n';
    // Lines are dropped from the front in batches (a quarter of the kept
    // number beyond it), so that trimming costs no more than appending.
    const size_t kept = KeptEntries();
    if (logs.consoleLines > kept + kept / 4) {
        size_t at = 0;
        while (logs.consoleLines > kept) {
            at = logs.console.find(u'\n', at) + 1;
            --logs.consoleLines;
        }
        logs.console.erase(0, at);
        logs.consoleDropped += at;
    }
    std::string utf8 = ToUtf8(text);
    AppendToFile("console.log", utf8);
    if (state.profile.consoleEcho) {
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
}

void AppendMessageBox(const MessageBoxEntry& box) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    MessageBoxEntry kept = box;
    kept.seq = ++Logs().messageBoxSeq;
    Logs().messageBoxes.push_back(std::move(kept));
    TrimFront(&Logs().messageBoxes);
    AppendToFile("msgbox.log", FormatMessageBoxEntry(box) + "\n");
}

void AppendJournal(std::string_view line) { AppendToFile("journal.log", line); }

void WriteRelayLine(std::string_view line) { AppendToFile("relay.log", line); }

void RelayRecord::SetText(std::string_view pieces) {
    textSize = static_cast<uint32_t>(pieces.size());
    if (pieces.size() <= kTextInPlace) {
        std::memcpy(text, pieces.data(), pieces.size());
        // A slot keeps a little room of its own for the next long text, but
        // not what a very long one took.
        if (longCapacity > 4 * kTextInPlace) {
            longText.reset();
            longCapacity = 0;
        }
        return;
    }
    if (longCapacity < pieces.size()) {
        longCapacity = static_cast<uint32_t>(pieces.size());
        longText.reset(new char[longCapacity]);
    }
    std::memcpy(longText.get(), pieces.data(), pieces.size());
}

RelayRecord* RelayRing::Next(size_t kept) {
    if (kept == 0) {
        clear();
        return nullptr;
    }
    // Memory keeps the latest calls, so a relay left on for hours (a real
    // clock polls thousands of times an open) stays bounded.
    if (count_ >= kept) {
        const size_t dropped = count_ - kept + 1;
        head_ = (head_ + dropped) % Capacity();
        count_ -= dropped;
    }
    if (count_ == Capacity()) {
        // A full ring that does not start at its first slot (the kept number
        // was lowered, then raised) is laid out anew from there first.
        if (head_ != 0) {
            std::vector<std::unique_ptr<RelayRecord[]>> blocks(blocks_.size());
            for (auto& block : blocks) block.reset(new RelayRecord[kBlock]);
            for (size_t i = 0; i < count_; ++i)
                blocks[i / kBlock][i % kBlock] = std::move(Slot(Place(i)));
            blocks_.swap(blocks);
            head_ = 0;
        }
        blocks_.emplace_back(new RelayRecord[kBlock]);
    }
    RelayRecord* slot = &Slot(Place(count_));
    ++count_;
    return slot;
}

void AppendRead(std::string_view line) { AppendToFile("reads.log", line); }

void AppendControl(std::string line) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    line += '\n';
    AppendToFile("control.log", line);
}

void TruncateLog(const char* log) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    int dirFd = -1;
    OpenLog* open = FindLog(log, &dirFd);
    if (!open) return;
    if (ftruncate(open->fd, 0) == 0) open->size = 0;
    unlinkat(dirFd, (LogFilePath(log) + ".1").c_str(), 0);
}

size_t KeptEntries() { return HeldTerminal().profile.logKept; }

LogState& Logs() {
    static LogState logs;
    return logs;
}

}  // namespace vxsim::detail
