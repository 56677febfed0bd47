// The running terminal: its locks and lifecycle, device path mapping, the
// handle table, fault injection, the image's logs and the control functions
// that create, start and stop terminal images.
//
// Lock order, for the whole platform (see terminal.h): the loader lock, then
// the terminal lock, then the leaf locks (named events, an event's state, the
// application-object list, the real clock), then the virtual clock's lock.
// A thread never takes a lock while holding one later in that order: a
// library's construction runs under the loader lock and may reach the
// terminal lock, so ending the process (which frees libraries) takes the
// loader lock first; nothing under the terminal lock loads a library.
#include "terminal.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <unordered_map>

#include "clock_internal.h"
#include "hive_file.h"
#include "platform/channel.h"
#include "platform/sysinfo.h"
#include "relay.h"

namespace vxsim {
namespace detail {
namespace {

struct Hook {
    int order;
    std::function<void()> run;
};

std::map<Phase, std::vector<Hook>>& Hooks() {
    static std::map<Phase, std::vector<Hook>> hooks;
    return hooks;
}

struct HandleTable {
    uintptr_t next = 0x1000;
    std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};
HandleTable& Handles() {
    static HandleTable table;
    return table;
}

std::map<Fault, DWORD>& ArmedFaults() {
    static std::map<Fault, DWORD> faults;
    return faults;
}

// The built-in terminal's temporary image, removed when the process exits.
// Never destroyed: libraries unloading at exit may still reach the terminal.
struct DefaultImage {
    std::string dir;
    bool exiting = false;
};
DefaultImage& Default() {
    static DefaultImage* image = new DefaultImage;
    return *image;
}

}  // namespace

// The engine switches packed in one word, so that a reader sees the three of
// one profile together: the open result in the low 32 bits, then the
// record fault and the journal.
std::atomic<uint64_t>& PackedEngineSwitches() {
    static std::atomic<uint64_t> packed{PackEngineSwitches(Profile())};
    return packed;
}

uint64_t PackEngineSwitches(const Profile& profile) {
    return static_cast<uint32_t>(profile.engineOpenResult) |
           (uint64_t(profile.engineRecordUnfilled) << 32) | (uint64_t(profile.journal) << 33);
}

void PublishEngineSwitches(const Profile& profile) {
    PackedEngineSwitches().store(PackEngineSwitches(profile), std::memory_order_release);
    PublishRelayMode(profile.relay);
}

namespace {

void RemoveDefaultAtExit() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Default().exiting = true;
    if (!Default().dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(Default().dir, ec);
    }
}

bool g_starting = false;
// VX_TERMINAL named an image that could not start; an explicit start clears it.
bool g_refused = false;

std::string JoinPath(const std::string& dir, const char* name) { return dir + "/" + name; }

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

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A host folder's entries by folded name, as listed at one moment.
struct Listing {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    std::unordered_map<std::u16string, std::string> byFolded;
};

// Listings of folders that had been left unchanged for a while when they
// were read. A folder's modification time moves on every entry added,
// removed or renamed, but only in steps of the kernel's coarse clock, so a
// listing is kept only when the folder's time lies well before the moment
// of listing: any later change then shows as a new time.
std::unordered_map<std::string, Listing>& Listings() {
    static std::unordered_map<std::string, Listing> listings;
    return listings;
}
constexpr long long kSettledNanoseconds = 200LL * 1000 * 1000;
constexpr size_t kMaxListings = 256;

long long Nanoseconds(const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

bool SameFolder(const Listing& listing, const struct stat& st) {
    return listing.dev == st.st_dev && listing.ino == st.st_ino &&
           listing.mtime.tv_sec == st.st_mtim.tv_sec && listing.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

}  // namespace

bool FindFolded(const std::string& dir, const std::string& name, std::string* found,
                const struct stat* folder, int dirFd) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    struct stat st;
    if (!folder) {
        if (lstat(dir.c_str(), &st) != 0) return false;
        folder = &st;
    }
    const std::u16string want = FoldName(ToUtf16(name));
    auto& listings = Listings();
    auto cached = listings.find(dir);
    if (cached != listings.end() && SameFolder(cached->second, *folder)) {
        auto it = cached->second.byFolded.find(want);
        if (it == cached->second.byFolded.end()) return false;
        *found = it->second;
        return true;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // An open folder is listed through its descriptor, never by its name.
    DIR* d = nullptr;
    if (dirFd >= 0) {
        int copy = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        d = copy >= 0 ? fdopendir(copy) : nullptr;
        if (!d && copy >= 0) close(copy);
    } else {
        d = opendir(dir.c_str());
    }
    if (!d) return false;
    Listing listing;
    listing.dev = folder->st_dev;
    listing.ino = folder->st_ino;
    listing.mtime = folder->st_mtim;
    while (dirent* e = readdir(d)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        listing.byFolded.emplace(FoldName(ToUtf16(entry)), entry);
    }
    closedir(d);
    bool ok = false;
    auto it = listing.byFolded.find(want);
    if (it != listing.byFolded.end()) {
        *found = it->second;
        ok = true;
    }
    if (Nanoseconds(now) - Nanoseconds(listing.mtime) >= kSettledNanoseconds) {
        if (listings.size() >= kMaxListings) listings.clear();
        listings[dir] = std::move(listing);
    } else if (cached != listings.end()) {
        listings.erase(cached);
    }
    return ok;
}

namespace {

bool HostExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A fresh folder for the built-in terminal's image, below TMPDIR.
bool MakeDefaultDir(std::string* dir, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vxterm-default-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        if (error) *error = "cannot make a temporary folder for the built-in terminal";
        return false;
    }
    std::error_code ec;
    if (!Default().dir.empty())
        std::filesystem::remove_all(Default().dir, ec);
    else
        std::atexit(RemoveDefaultAtExit);
    *dir = buf.data();
    Default().dir = *dir;
    return true;
}

bool StartImage(const std::string& dir, std::string* error);
bool StartDefaultImage(std::string* error);

// Starts a bare image when the built-in terminal cannot be built (the engine
// libraries are missing, say), so the platform's services still work.
bool StartBareDefault(std::string* error) {
    std::string dir;
    if (!MakeDefaultDir(&dir, error)) return false;
    Profile profile;
    profile.clock = ClockMode::Real;
    return CreateTerminal(dir, profile, error) && StartImage(dir, error);
}

// Removes the temporary files an atomic write leaves when its writer is
// killed before the rename ("registry.reg.tmp.<pid>"): those of processes
// that no longer run, and the platform's own (it writes under the lock, so
// none of its writes is under way).
void RemoveStaleTemporaries(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        for (const char* prefix : {"registry.reg.tmp.", "profile.ini.tmp."}) {
            std::string_view p(prefix);
            if (name.compare(0, p.size(), p) != 0 || name.size() == p.size()) continue;
            std::string digits = name.substr(p.size());
            if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
                continue;
            pid_t pid = pid_t(std::stol(digits));
            bool alive = pid != getpid() && (kill(pid, 0) == 0 || errno == EPERM);
            if (!alive) stale.push_back(dir + "/" + name);
        }
    }
    closedir(d);
    for (const std::string& path : stale) unlink(path.c_str());
}

// The terminal's state, without starting the built-in terminal.
TerminalState& State() {
    static TerminalState state;
    return state;
}

}  // namespace

std::recursive_mutex& LoaderLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex;  // outlives unloads at exit
    return *lock;
}

std::recursive_mutex& Lock() {
    static std::recursive_mutex lock;
    JoinClock();  // a thread's first call into the platform
    return lock;
}

TerminalState& Terminal() {
    TerminalState& state = State();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!state.running && !g_starting && !Default().exiting) {
        std::string error;
        const char* chosen = std::getenv("VX_TERMINAL");
        if (chosen && *chosen && !g_refused) {
            // The program asked for an image: it gets that one or none (a
            // bare image keeps the services answering, the loader refuses).
            bool wasStarting = g_starting;
            g_starting = true;
            const bool started = StartImage(chosen, &error);
            g_starting = wasStarting;
            if (!started) {
                std::fprintf(stderr, "vxplatform: VX_TERMINAL=%s cannot start: %s\n", chosen,
                             error.c_str());
                if (!StartBareDefault(&error))
                    std::fprintf(stderr, "vxplatform: %s\n", error.c_str());
                g_refused = true;
            }
        } else if (!g_refused) {
            if (StartDefaultImage(&error)) {
                std::fprintf(stderr,
                             "vxplatform: started the built-in terminal (WCE 6.0, VX5, SE4500) in "
                             "%s\n",
                             state.dir.c_str());
            } else {
                std::fprintf(stderr, "vxplatform: built-in terminal: %s\n", error.c_str());
                if (!state.running && !StartBareDefault(&error))
                    std::fprintf(stderr, "vxplatform: %s\n", error.c_str());
            }
        }
    }
    return state;
}

bool TerminalRefused() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Terminal();
    return g_refused;
}

void OnPhase(Phase phase, int order, std::function<void()> hook) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto& hooks = Hooks()[phase];
    auto at = hooks.begin();
    while (at != hooks.end() && at->order <= order) ++at;
    hooks.insert(at, Hook{order, std::move(hook)});
}

void RunPhase(Phase phase) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::vector<Hook> hooks = Hooks()[phase];  // a hook may register another
    for (const Hook& hook : hooks) hook.run();
}

bool IsDeviceName(std::u16string_view path, std::u16string* device) {
    // Stream drivers are named by three letters, an index digit and a colon
    // ("DIO1:"), in any case.
    if (!path.empty() && IsSeparator(path.front())) path.remove_prefix(1);
    if (path.size() != 5 || path[4] != u':' || path[3] < u'0' || path[3] > u'9') return false;
    std::u16string name;
    for (int i = 0; i < 3; ++i) {
        char16_t c = path[i];
        if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
        if (c < u'A' || c > u'Z') return false;
        name += c;
    }
    name += path[3];
    name += u':';
    if (device) *device = name;
    return true;
}

namespace {

// Whether a host path below rootDir passes through a link on the way (root/
// itself included; the folders above it may be links). Names that do not
// exist yet pass through nothing.
bool ThroughLink(const std::string& rootDir, const std::string& path) {
    for (size_t at = rootDir.size(); at != std::string::npos; at = path.find('/', at + 1)) {
        struct stat st;
        if (lstat(path.substr(0, at).c_str(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) return true;
    }
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool MapPathFolded(const std::string& rootDir, std::u16string_view devicePath,
                   std::string* hostPath);

}  // namespace

bool MapPathIn(const std::string& rootDir, std::u16string_view devicePath, std::string* hostPath) {
    std::string path;
    if (!MapPathFolded(rootDir, devicePath, &path) || ThroughLink(rootDir, path)) return false;
    if (hostPath) *hostPath = std::move(path);
    return true;
}

namespace {

bool MapPathFolded(const std::string& rootDir, std::u16string_view devicePath,
                   std::string* hostPath) {
    // A device path is a C string on the platform: it ends at the first NUL.
    size_t nul = devicePath.find(u'\0');
    if (nul != std::u16string_view::npos) devicePath = devicePath.substr(0, nul);
    if (IsDeviceName(devicePath, nullptr)) return false;
    // There is no current folder on the device: every path starts at the
    // root, and ".." at the root stays there.
    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i < devicePath.size()) {
        while (i < devicePath.size() && IsSeparator(devicePath[i])) ++i;
        size_t start = i;
        while (i < devicePath.size() && !IsSeparator(devicePath[i])) ++i;
        std::u16string part(devicePath.substr(start, i - start));
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // Most paths are written as they are stored: one look-up settles them.
    std::string exact = rootDir;
    for (const std::u16string& part : parts) exact += "/" + ToUtf8(part);
    if (HostExists(exact)) {
        if (hostPath) *hostPath = std::move(exact);
        return true;
    }
    // A missing name in a folder that is written as stored: only that name
    // needs looking up in other cases.
    if (!parts.empty()) {
        std::string parent = rootDir;
        for (size_t k = 0; k + 1 < parts.size(); ++k) parent += "/" + ToUtf8(parts[k]);
        struct stat st;
        if (lstat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::string name = ToUtf8(parts.back()), found;
            if (FindFolded(parent, name, &found, &st)) name = found;
            if (hostPath) *hostPath = parent + "/" + name;
            return true;
        }
    }
    std::string path = rootDir;
    bool lookup = true;
    for (const std::u16string& part : parts) {
        std::string name = ToUtf8(part);
        if (lookup && !HostExists(path + "/" + name)) {
            std::string found;
            if (FindFolded(path, name, &found))
                name = found;
            else
                lookup = false;  // nothing below a missing folder exists
        }
        path += "/" + name;
    }
    if (hostPath) *hostPath = path;
    return true;
}

}  // namespace

bool MapPath(std::u16string_view devicePath, std::string* hostPath) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    TerminalState& state = Terminal();
    return MapPathIn(state.dir + "/root", devicePath, hostPath);
}

char16_t FoldChar(char16_t c) {
    if (c >= u'a' && c <= u'z') return c - u'a' + u'A';
    if (c < 0xE0) return c;
    if (c <= 0xFE && c != 0xF7) return c - 0x20;    // Latin-1 letters
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;  // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // Greek
    return c;
}

void FoldNameInto(std::u16string_view name, std::u16string* folded) {
    folded->assign(name);
    for (char16_t& c : *folded) c = FoldChar(c);
}

std::u16string FoldName(std::u16string_view name) {
    std::u16string folded;
    FoldNameInto(name, &folded);
    return folded;
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    HandleTable& table = Handles();
    uintptr_t value = table.next;
    table.next += 4;
    table.objects[value] = std::move(object);
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto& objects = Handles().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;  // released after the lock
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto& objects = Handles().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == objects.end()) return false;
    object = std::move(it->second);
    objects.erase(it);
    return true;
}

std::vector<std::pair<HANDLE, std::shared_ptr<KernelObject>>> AllHandles() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::vector<std::pair<HANDLE, std::shared_ptr<KernelObject>>> all;
    for (const auto& [value, object] : Handles().objects)
        all.emplace_back(reinterpret_cast<HANDLE>(value), object);
    return all;
}

bool TakeFault(Fault fault, DWORD* error) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto& faults = ArmedFaults();
    auto it = faults.find(fault);
    if (it == faults.end()) return false;
    if (error) *error = it->second;
    faults.erase(it);
    return true;
}

bool FailByFault(Fault fault) {
    DWORD error = 0;
    if (!TakeFault(fault, &error)) return false;
    SetLastError(error);
    return true;
}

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

bool WriteFileAtomically(const std::string& path, const std::string& content) {
    std::string temp = path + ".tmp." + std::to_string(getpid());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

LogState& Logs() {
    static LogState logs;
    return logs;
}

}  // namespace detail

using detail::Lock;
using detail::Terminal;

bool CreateTerminal(const std::string& dir, const Profile& profile, std::string* error,
                    ExistingImage existing) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Nothing is touched before the folder is known to be free or an image
    // the caller asked to replace.
    if (fs::exists(dir, ec)) {
        const bool image = fs::is_regular_file(fs::path(dir) / "profile.ini", ec) &&
                           fs::is_regular_file(fs::path(dir) / "registry.reg", ec);
        if (!fs::is_directory(dir, ec)) {
            if (error) *error = dir + " is not a folder";
            return false;
        }
        if (image && existing == ExistingImage::Refuse) {
            if (error) *error = dir + " already holds a terminal image; nothing was changed";
            return false;
        }
        if (!image && !fs::is_empty(dir, ec)) {
            if (error)
                *error =
                    dir + " holds other files and is not a terminal image; nothing was changed";
            return false;
        }
    }
    bool replacesRunning = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        detail::TerminalState& state = detail::State();
        replacesRunning = state.running && fs::equivalent(state.dir, dir, ec);
    }
    if (replacesRunning) StopTerminal();  // before the terminal lock: it frees libraries
    if (int owner = ImageOwner(dir)) {
        if (error)
            *error = dir + ": a program (pid " + std::to_string(owner) +
                     ") is running on this image; stop it first";
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Replacing rewrites the image's own parts; root/ keeps the device's files.
    for (const char* part : {"logs", "profile.ini", "registry.reg"})
        fs::remove_all(fs::path(dir) / part, ec);
    ec.clear();
    fs::create_directories(fs::path(dir) / "root", ec);
    fs::create_directories(fs::path(dir) / "logs", ec);
    if (ec || !fs::is_directory(fs::path(dir) / "logs")) {
        if (error) *error = "cannot create the image folders in " + dir;
        return false;
    }
    if (!SaveProfile(detail::JoinPath(dir, "profile.ini"), profile)) {
        if (error) *error = "cannot write " + detail::JoinPath(dir, "profile.ini");
        return false;
    }
    if (!detail::WriteHiveFile(detail::JoinPath(dir, "registry.reg"), detail::Hive())) {
        if (error) *error = "cannot write " + detail::JoinPath(dir, "registry.reg");
        return false;
    }
    return true;
}

namespace detail {
namespace {

// Starts the image; the caller holds the terminal lock and no terminal runs.
bool StartImage(const std::string& dir, std::string* error) {
    detail::TerminalState& state = detail::State();
    Profile profile;
    std::string message;
    if (!LoadProfile(detail::JoinPath(dir, "profile.ini"), &profile, &message)) {
        if (error) *error = message;
        return false;
    }
    auto hive = std::make_unique<detail::Hive>();
    if (!detail::ReadHiveFile(detail::JoinPath(dir, "registry.reg"), hive.get(), &message)) {
        if (error) *error = message;
        return false;
    }
    if (!detail::ClaimImage(dir, error)) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir) / "root", ec);
    std::filesystem::create_directories(std::filesystem::path(dir) / "logs", ec);
    detail::RemoveStaleTemporaries(dir);

    g_refused = false;
    state.dir = dir;
    state.profile = profile;
    detail::ResetRelayOverride();
    detail::PublishEngineSwitches(profile);
    state.running = true;
    detail::ArmedFaults().clear();
    detail::Logs() = detail::LogState();
    detail::InstallHive(std::move(hive));
    detail::RunPhase(detail::Phase::Start);  // the clock restarts at 0, the tray starts
    return true;
}

// Builds and starts the built-in terminal; the caller holds the terminal lock
// and no terminal runs (the first use of the platform starts it this way,
// from under the terminal lock, so it must not take the loader lock).
bool StartDefaultImage(std::string* error) {
    bool wasStarting = g_starting;
    g_starting = true;
    std::string dir;
    bool ok = MakeDefaultDir(&dir, error);
    if (ok) {
        TerminalSetup setup;  // WCE 6.0, VX5, SE4500 named by Module.inf
        setup.profile.clock = ClockMode::Real;
        ok = BuildTerminal(dir, setup, error) && StartImage(dir, error);
    }
    g_starting = wasStarting;
    return ok;
}

// Ends the process and stops the terminal; the caller holds both locks.
void StopImage() {
    TerminalState& state = State();
    if (!state.running) return;
    // The channel's requests wait for the terminal lock held here: none is
    // carried out while the process ends.
    RunPhase(Phase::EndProcess);
    RunPhase(Phase::Stop);
    InstallHive(nullptr);
    Listings().clear();
    ReleaseImage();
    state.running = false;
}

}  // namespace
}  // namespace detail

namespace detail {
namespace {

// A start would end the process and free its libraries under the pointers a
// program bound to them: it is refused while any is loaded.
bool NoLibraryLoaded(std::string* error) {
    const std::vector<ModuleInfo> modules = Modules();
    if (modules.empty()) return true;
    if (error) {
        std::string names;
        for (const ModuleInfo& module : modules) {
            const size_t slash = module.hostPath.rfind('/');
            names += (names.empty() ? "" : ", ") + module.hostPath.substr(slash + 1);
        }
        *error = "a terminal cannot start while libraries are loaded (" + names +
                 "): free them, or end the process with EndProcess, first";
    }
    return false;
}

}  // namespace
}  // namespace detail

bool StartTerminal(const std::string& dir, std::string* error) {
    detail::ProcessGuard guard;
    if (!detail::NoLibraryLoaded(error)) return false;
    detail::StopImage();
    return detail::StartImage(dir, error);
}

bool StartDefaultTerminal(std::string* error) {
    detail::ProcessGuard guard;
    if (!detail::NoLibraryLoaded(error)) return false;
    detail::StopImage();
    return detail::StartDefaultImage(error);
}

void StopTerminal() {
    detail::ProcessGuard guard;
    detail::StopImage();
}

bool TerminalRunning() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return detail::State().running;  // asking does not start the built-in terminal
}

std::string TerminalDir() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Terminal().dir;
}

Profile CurrentProfile() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Terminal().profile;
}

EngineSwitches CurrentEngineSwitches() {
    const uint64_t packed = detail::PackedEngineSwitches().load(std::memory_order_acquire);
    EngineSwitches switches;
    switches.openResult = static_cast<int32_t>(static_cast<uint32_t>(packed));
    switches.recordUnfilled = (packed >> 32) & 1;
    switches.journal = (packed >> 33) & 1;
    return switches;
}

void UpdateProfile(const Profile& profile) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    detail::TerminalState& state = Terminal();
    state.profile = profile;
    detail::PublishEngineSwitches(profile);
    if (!SaveProfile(detail::JoinPath(state.dir, "profile.ini"), profile))
        std::fprintf(stderr, "vxplatform: cannot save %s/profile.ini\n", state.dir.c_str());
}

std::string HostPath(std::u16string_view devicePath) {
    std::string path;
    if (!detail::MapPath(devicePath, &path)) return {};
    return path;
}

std::string RootDir() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Terminal().dir + "/root";
}

std::string PlatformLibraryDir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PlatformLibraryDir), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

void FailNext(Fault fault, DWORD error) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    detail::ArmedFaults()[fault] = error;
}

void SetDio1(Dio1State state, DWORD value) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Profile profile = CurrentProfile();
    profile.dio1 = state;
    profile.dio1Value = value;
    UpdateProfile(profile);
}

void SetEngineOpenResult(int result) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Profile profile = CurrentProfile();
    profile.engineOpenResult = result;
    UpdateProfile(profile);
}

void SetEngineRecordUnfilled(bool unfilled) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Profile profile = CurrentProfile();
    profile.engineRecordUnfilled = unfilled;
    UpdateProfile(profile);
}

}  // namespace vxsim
