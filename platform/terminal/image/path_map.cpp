// Device paths mapped to host paths below the image's root/ (the control
// interface's mapping), and the folding under which names compare.
#include "path_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/control.h"
#include "terminal.h"

namespace vxsim {
namespace detail {
namespace {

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

bool HostExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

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

void ForgetListings() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Listings().clear();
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

bool MapPathIn(const std::string& rootDir, std::u16string_view devicePath, std::string* hostPath) {
    std::string path;
    if (!MapPathFolded(rootDir, devicePath, &path) || ThroughLink(rootDir, path)) return false;
    if (hostPath) *hostPath = std::move(path);
    return true;
}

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

}  // namespace detail

using detail::Lock;
using detail::Terminal;

std::string HostPath(std::u16string_view devicePath) {
    std::string path;
    if (!detail::MapPath(devicePath, &path)) return {};
    return path;
}

std::string RootDir() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Terminal().dir + "/root";
}

}  // namespace vxsim
