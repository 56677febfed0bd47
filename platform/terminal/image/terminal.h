// Internal seam between the platform's service families: the running
// terminal, its lock, path mapping, handles, fault injection and logs.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/control.h"
#include "platform/types.h"

namespace vxsim::detail {

// The platform's locks, in the one order every thread takes them (a lock
// is never taken while holding a lock later in this list):
//   1. the loader lock (LoaderLock): held while a library loads or unloads,
//      so its construction, attach and exit steps run under it and may call
//      anything below;
//   2. the terminal lock (Lock): the terminal's state, the registry, files,
//      windows, queues, hot keys, handles and logs;
//   3. leaf locks, which call nothing that locks: the named-event table, an
//      event's own state, the application-object list, the real clock;
//   4. the virtual clock's lock, taken last (even under an event's lock).
// Hence whatever ends the process or stops the terminal takes the loader
// lock before the terminal lock, and nothing holding the terminal lock loads
// or frees a library.
//
// Both are recursive: window procedures, engine entries and libraries being
// loaded call back into the platform on the same thread.
std::recursive_mutex& LoaderLock();
std::recursive_mutex& Lock();
// Takes the loader lock, then the terminal lock: for whatever frees modules
// (the end of the process, stopping or restarting the terminal).
struct ProcessGuard {
    ProcessGuard() : loader(LoaderLock()), terminal(Lock()) {}
    std::lock_guard<std::recursive_mutex> loader;
    std::lock_guard<std::recursive_mutex> terminal;
};

struct TerminalState {
    bool running = false;
    std::string dir;  // the image folder
    Profile profile;
};
// The running terminal. On first use when none runs it starts the image
// VX_TERMINAL names, or else the built-in one (saying so on stderr).
TerminalState& Terminal();
// True when VX_TERMINAL named an image that could not start: the services
// answer on a bare image, and the loader loads nothing.
bool TerminalRefused();
// The copy of the profile's engine switches that CurrentEngineSwitches reads;
// published (under the terminal's lock) whenever the profile changes.
std::atomic<uint64_t>& PackedEngineSwitches();
uint64_t PackEngineSwitches(const Profile& profile);
void PublishEngineSwitches(const Profile& profile);

// Families hook into the terminal's lifecycle: start (after the profile is
// loaded: the registry loads its hive), end of the simulated process (drop
// windows, handles, modules...), and stop.
enum class Phase { Start, EndProcess, Stop };
void OnPhase(Phase phase, int order, std::function<void()> hook);
void RunPhase(Phase phase);

// Maps a device path into the host path below root/; ".." and repeated
// separators never leave root/. Device names such as "DIO1:" are not files:
// answers false for them, and for a path through a host link below root/
// (root/ included). This is the control interface's mapping (HostPath, the
// image builder); the device's own services walk paths with WalkPath
// (image_path.h), which opens each folder without following links.
bool MapPath(std::u16string_view devicePath, std::string* hostPath);
bool IsDeviceName(std::u16string_view path, std::u16string* device);
// The same mapping below a given root folder (an image that is not running).
bool MapPathIn(const std::string& rootDir, std::u16string_view devicePath, std::string* hostPath);
// Finds the entry of a host folder whose name folds to the same name, so that
// device paths find existing files in any case. folder is the folder's own
// stat when the caller has it; an open folder (dirFd) is listed through its
// descriptor. Listings are kept per dir until the folder changes.
bool FindFolded(const std::string& dir, const std::string& name, std::string* found,
                const struct stat* folder = nullptr, int dirFd = -1);
// Names of files, keys and values compare case-insensitively: this is the
// folded form two names share when they are the same name.
std::u16string FoldName(std::u16string_view name);
// The same, one character at a time, and into a buffer a caller reuses.
char16_t FoldChar(char16_t c);
void FoldNameInto(std::u16string_view name, std::u16string* folded);

// Kernel objects behind HANDLEs (files, devices, events).
struct KernelObject {
    virtual ~KernelObject() = default;
    virtual const char* Kind() const = 0;
    virtual std::u16string Name() const { return {}; }
};
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle);
std::vector<std::pair<HANDLE, std::shared_ptr<KernelObject>>> AllHandles();

// Answers true (and the error) once when a fault was armed for this kind.
bool TakeFault(Fault fault, DWORD* error);
// The same for functions that fail with a last error: sets it, answers true.
bool FailByFault(Fault fault);

// Logs of the image (logs/console.log, logs/msgbox.log, logs/journal.log).
void AppendConsole(std::u16string_view text);
void AppendMessageBox(const MessageBoxEntry& box);
void AppendJournal(const std::string& line);
// Keeps a relayed call and writes its line to logs/relay.log.
void AppendRelay(RelayEntry entry);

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

// The running terminal's exclusive hold on its image folder (control.lock)
// and its control channel (channel.h). Claiming fails when another program
// holds the image; a channel that cannot listen is reported on stderr.
bool ClaimImage(const std::string& dir, std::string* error);
void ReleaseImage();
// Appends a line to logs/reads.log.
void AppendRead(const std::string& line);

// Host helpers.
bool WriteFileAtomically(const std::string& path, const std::string& content);

}  // namespace vxsim::detail
