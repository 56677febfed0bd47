// The running terminal: its locks and lifecycle, and the control functions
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
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "clock_internal.h"
#include "current_profile.h"
#include "entry.h"
#include "faults.h"
#include "hive_file.h"
#include "image_files.h"
#include "logs.h"
#include "path_map.h"
#include "platform/catalogue.h"
#include "platform/channel.h"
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

bool HostExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

constexpr std::string_view kDefaultPrefix = "vxterm-default-";

// Removes the built-in terminal's folders that programs killed before their
// exit left in the temporary folder: "vxterm-default-<pid>-XXXXXX" of a pid
// that no longer runs, and the older "vxterm-default-XXXXXX" of an image
// whose lock nobody holds. Only real folders of this user, never held.
void RemoveDeadDefaultDirs(const std::string& tmp) {
    DIR* d = opendir(tmp.c_str());
    if (!d) return;
    std::vector<std::string> dead;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, kDefaultPrefix.size(), kDefaultPrefix) != 0) continue;
        const std::string path = tmp + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        const std::string rest = name.substr(kDefaultPrefix.size());
        const size_t dash = rest.find('-');
        bool gone = false;
        if (dash != std::string::npos && dash > 0 && dash <= 9 &&
            rest.find_first_not_of("0123456789") == dash) {
            const pid_t pid = pid_t(std::stol(rest.substr(0, dash)));
            gone = pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
        } else {
            gone = HostExists(path + "/control.lock");
        }
        if (gone && ImageOwner(path) == 0) dead.push_back(path);
    }
    closedir(d);
    std::error_code ec;
    for (const std::string& path : dead) std::filesystem::remove_all(path, ec);
}

// A fresh folder for the built-in terminal's image, below TMPDIR, named by
// the process, after the folders of dead processes are removed.
bool MakeDefaultDir(std::string* dir, std::string* error) {
    const char* env = std::getenv("TMPDIR");
    const std::string tmp = env && *env ? env : "/tmp";
    RemoveDeadDefaultDirs(tmp);
    std::string pattern =
        tmp + "/" + std::string(kDefaultPrefix) + std::to_string(getpid()) + "-XXXXXX";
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
    // After a stop no terminal starts by itself: calls fail until one starts.
    if (!state.running && !g_starting && !Default().exiting && !TerminalStopped()) {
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
                const TerminalSetup setup;
                std::fprintf(stderr, "vxplatform: started the built-in terminal (%s) in %s\n",
                             DescribeTerminal(setup.os, setup.identity, setup.engine).c_str(),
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

TerminalState& HeldTerminal() {
    TerminalState& state = State();
    return state.running ? state : Terminal();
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
        // An image's libraries are loaded into the programs run on it, so a
        // folder another user owns or every user may write (one planted in
        // /tmp) would let that user swap them: it is not built into. A
        // group-writable folder is what umask 002 gives a private group.
        struct stat st {};
        if (stat(dir.c_str(), &st) == 0 && st.st_uid != geteuid()) {
            if (error) *error = dir + " belongs to another user; nothing was changed";
            return false;
        }
        if (stat(dir.c_str(), &st) == 0 && (st.st_mode & S_IWOTH)) {
            if (error)
                *error = dir + " may be written by every user (chmod o-w it); nothing was changed";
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
    // Replacing rewrites the image's own parts; root/ keeps the device's
    // files. The new profile and hive each replace their file whole (the one
    // writer), and the old logs go only once both are written: a replace
    // that cannot write its profile (a full disk) leaves the image it found,
    // one that then cannot write its hive keeps the old hive and logs.
    fs::create_directories(fs::path(dir) / "root", ec);
    if (ec || !fs::is_directory(fs::path(dir) / "root")) {
        if (error) *error = "cannot create the image folders in " + dir;
        return false;
    }
    const char* kept = existing == ExistingImage::Replace ? "; the image was left as it was" : "";
    if (!SaveProfile(detail::JoinPath(dir, "profile.ini"), profile)) {
        if (error) *error = "cannot write " + detail::JoinPath(dir, "profile.ini") + kept;
        return false;
    }
    if (detail::WriteHiveFile(detail::JoinPath(dir, "registry.reg"), detail::Hive()) != 0) {
        if (error)
            *error =
                "cannot write " + detail::JoinPath(dir, "registry.reg") +
                (existing == ExistingImage::Replace ? "; its old hive and logs were kept" : "");
        return false;
    }
    fs::remove_all(fs::path(dir) / "logs", ec);
    ec.clear();
    fs::create_directories(fs::path(dir) / "logs", ec);
    if (ec || !fs::is_directory(fs::path(dir) / "logs")) {
        if (error) *error = "cannot create the image folders in " + dir;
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
    // The image is held by its folder's descriptor from here on: the lock,
    // the logs and every write-back go through it, never through the path.
    const int dirFd = detail::OpenImageFolder(dir);
    if (dirFd < 0) {
        if (error) *error = "cannot open the image folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    detail::HoldImageFolder(dirFd, dir);
    if (!detail::ClaimImage(dir, error)) {
        detail::HoldImageFolder(-1, {});
        return false;
    }
    mkdirat(dirFd, "root", 0777);
    mkdirat(dirFd, "logs", 0777);
    detail::RemoveStaleTemporaries(dirFd);

    g_refused = false;
    MarkTerminalStopped(false);
    state.dir = dir;
    state.profile = profile;
    detail::ResetRelayOverride();
    detail::PublishEngineSwitches(profile);
    state.running = true;
    detail::ClearFaults();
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
        TerminalSetup setup;  // the defaults, the engine named by Module.inf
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
    ForgetListings();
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
    detail::MarkTerminalStopped(true);
}

bool TerminalRunning() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return detail::State().running;  // asking does not start the built-in terminal
}

std::string TerminalDir() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Terminal().dir;
}

// A program may load the platform library through a link (vxterm in the
// build tree does, by its installed path): the folder is the one its file
// really lies in, beside the built libraries.
std::string PlatformLibraryDir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PlatformLibraryDir), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        free(real);
    }
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

}  // namespace vxsim
