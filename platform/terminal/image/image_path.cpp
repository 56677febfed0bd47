// Device paths walked inside root/: one folder at a time with openat and
// O_NOFOLLOW from root/ resolved once, names found in any case, links
// refused, and the platform's folder shown read-only under \Windows.
#include "image_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "image_files.h"
#include "path_map.h"
#include "platform/control.h"
#include "terminal.h"

namespace vxsim::detail {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The characters the device's file system refuses in a name.
bool ValidName(std::u16string_view part) {
    for (char16_t c : part) {
        if (c < 0x20 || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|')
            return false;
    }
    return true;
}

// root/ of the running image as the host resolves it, once per start: an
// image reached through a linked folder works, and root/ itself must be a
// folder of the image, not a link. Its descriptor stays open while the
// image runs, the start of every walk.
struct RootCache {
    std::string dir;
    std::string root;
    int fd = -1;
    int error = 0;        // why root/ could not be opened
    bool beneath = true;  // the host opens a whole path refusing links
};
RootCache& Root() {
    static RootCache cache;
    return cache;
}
void ForgetRoot() {
    if (Root().fd >= 0) close(Root().fd);
    Root() = RootCache();
}
// Every device has a \Windows folder; the platform's view shows in it.
void StartImage() {
    ForgetRoot();
    const int image = ImageFolderFd();
    const int root =
        image >= 0 ? openat(image, "root", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    struct stat st;
    if (root >= 0 && fstatat(root, "Windows", &st, AT_SYMLINK_NOFOLLOW) != 0)
        mkdirat(root, "Windows", 0777);
    if (root >= 0) close(root);
}
const bool g_rootHook =
    (OnPhase(Phase::Start, 0, StartImage), OnPhase(Phase::Stop, 0, ForgetRoot), true);

RootCache& OpenRoot() {
    const std::string& dir = Terminal().dir;
    RootCache& cache = Root();
    if (cache.dir != dir || cache.root.empty()) {
        ForgetRoot();
        cache.dir = dir;
        char* real = ::realpath(dir.c_str(), nullptr);
        cache.root = std::string(real ? real : dir.c_str()) + "/root";
        std::free(real);
    }
    if (cache.fd < 0) {
        // Through the folder the terminal holds, not its path: an image
        // deleted and made again under the program is not the one it walks.
        const int image = ImageFolderFd();
        cache.fd = image >= 0
                       ? openat(image, "root", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                       : open(cache.root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        cache.error = cache.fd < 0 ? errno : 0;
    }
    return cache;
}

// A folder opened as the walk needs it; -1 and errno when it cannot be.
int OpenFolder(int at, const char* name) {
    return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folders of a path as written, opened in one call that refuses a link
// anywhere on the way (openat2 with RESOLVE_NO_SYMLINKS); -1 and errno
// (ENOSYS where the host has no such call).
int OpenBeneath(int root, const std::string& relative) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return int(syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how));
}

// Finds a name in an open folder, as written or else in another case, and
// answers 0 with its lstat (name is then the stored name), or an errno.
int Lookup(int dir, const std::string& dirHost, std::string* name, struct stat* st) {
    if (fstatat(dir, name->c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    struct stat folder;
    if (fstat(dir, &folder) != 0) return errno;
    std::string found;
    if (!FindFolded(dirHost, *name, &found, &folder, dir)) return ENOENT;
    if (fstatat(dir, found.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    *name = found;
    return 0;
}

// Opens the folder below dir that a name stands for, in any case: the
// descriptor, or -1 with the walk's error.
int OpenSubfolder(int dir, const std::string& dirHost, std::string* name, DWORD* error) {
    int next = OpenFolder(dir, name->c_str());
    if (next < 0 && errno == ENOENT) {
        struct stat st;
        int rc = Lookup(dir, dirHost, name, &st);
        if (rc == 0 && S_ISDIR(st.st_mode))
            next = OpenFolder(dir, name->c_str());
        else
            errno = rc == 0 && S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    }
    if (next >= 0) return next;
    // With O_NOFOLLOW and O_DIRECTORY a link fails with ELOOP or ENOTDIR, as
    // a file does: its own lstat tells them apart.
    struct stat st;
    bool link = errno == ELOOP ||
                (errno == ENOTDIR && fstatat(dir, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(st.st_mode));
    *error = link ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
    return -1;
}

}  // namespace

WalkedPath::~WalkedPath() {
    if (m_dir >= 0 && m_ownsDir) close(m_dir);
}

bool PlatformViewOn() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    const auto& folders = Terminal().profile.loaderFolders;
    return std::find(folders.begin(), folders.end(), u"@platform") != folders.end();
}

DWORD WalkPath(std::u16string_view devicePath, WalkedPath* out) {
    // A device path is a C string on the platform: it ends at the first NUL.
    size_t nul = devicePath.find(u'\0');
    if (nul != std::u16string_view::npos) devicePath = devicePath.substr(0, nul);
    if (devicePath.empty() || IsDeviceName(devicePath, nullptr)) return ERROR_PATH_NOT_FOUND;

    // There is no current folder on the device: every path starts at the
    // root, and ".." at the root stays there.
    std::vector<std::u16string_view> parts;
    size_t i = 0;
    while (i < devicePath.size()) {
        while (i < devicePath.size() && IsSeparator(devicePath[i])) ++i;
        size_t start = i;
        while (i < devicePath.size() && !IsSeparator(devicePath[i])) ++i;
        std::u16string_view part = devicePath.substr(start, i - start);
        if (!ValidName(part)) return ERROR_INVALID_NAME;
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }

    std::lock_guard<std::recursive_mutex> guard(Lock());
    RootCache& root = OpenRoot();
    if (root.fd < 0)
        return root.error == ELOOP || root.error == ENOTDIR ? ERROR_ACCESS_DENIED
                                                            : ERROR_PATH_NOT_FOUND;
    out->Reset();
    std::string host = root.root;
    int dir = root.fd;  // root/'s own; the folders opened below it are the walk's
    bool owned = false;
    if (parts.size() >= 2) {
        // Most paths are written as they are stored: one call opens their
        // folder, and refuses a link on the way as the walk would.
        std::string relative;
        for (size_t k = 0; k + 1 < parts.size(); ++k) {
            if (k) relative += '/';
            relative += ToUtf8(parts[k]);
        }
        int opened = root.beneath ? OpenBeneath(root.fd, relative) : -1;
        if (opened >= 0) {
            dir = opened;
            owned = true;
            host += "/" + relative;
        } else if (root.beneath && errno == ELOOP) {
            return ERROR_ACCESS_DENIED;
        } else if (root.beneath && errno != ENOENT && errno != ENOTDIR) {
            root.beneath = false;  // no openat2 here (or not allowed): walk
        }
        for (size_t k = 0; !owned && k + 1 < parts.size(); ++k) {
            std::string name = ToUtf8(parts[k]);
            DWORD error = ERROR_SUCCESS;
            int next = OpenSubfolder(dir, host, &name, &error);
            if (dir != root.fd) close(dir);
            if (next < 0) return error;
            dir = next;
            host += "/" + name;
            if (k + 2 == parts.size()) owned = true;
        }
    }

    out->m_dir = dir;
    out->m_ownsDir = owned;
    out->m_namesFolder = parts.empty() || IsSeparator(devicePath.back());
    if (parts.empty()) {
        out->m_name = ".";
        out->m_host = host;
        out->m_exists = fstat(dir, &out->m_st) == 0;
        return ERROR_SUCCESS;
    }
    struct stat st;
    std::string name = ToUtf8(parts.back());
    int rc = Lookup(dir, host, &name, &st);
    if (rc == 0 && S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
    // A name \Windows lacks may be a file of the platform's folder.
    if (rc != 0 && parts.size() == 2 && FoldName(parts[0]) == u"WINDOWS" && PlatformViewOn()) {
        std::string viewHost = PlatformLibraryDir();
        int view = open(viewHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::string viewName = name;
        struct stat viewSt;
        if (view >= 0 && Lookup(view, viewHost, &viewName, &viewSt) == 0 &&
            S_ISREG(viewSt.st_mode)) {
            out->Reset();
            out->m_dir = view;
            out->m_ownsDir = true;
            out->m_view = true;
            dir = view;
            host = viewHost;
            name = viewName;
            st = viewSt;
            rc = 0;
        } else if (view >= 0) {
            close(view);
        }
    }
    out->m_name = name;
    out->m_host = host + "/" + name;
    out->m_exists = rc == 0;
    if (rc == 0) out->m_st = st;
    return ERROR_SUCCESS;
}

std::string RealRootDir() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return OpenRoot().root;
}

int WalkedPath::Open(int flags, mode_t mode) const {
    return openat(m_dir, m_name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

void WalkedPath::Reset() {
    if (m_dir >= 0 && m_ownsDir) close(m_dir);
    m_dir = -1;
    m_ownsDir = false;
    m_view = false;
    m_exists = false;
}

}  // namespace vxsim::detail
