// The one writer of the image's files: a fresh temporary file beside the
// target, written, synced and renamed over it; the running image's folder
// held by descriptor; and the storage fault switch.
#include "image_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace vxsim::detail {
namespace {

// Per part, the errno its writes fail with (0: none). Read without a lock on
// every log line.
std::atomic<int> g_storageFaults[4];

int WriteAll(int fd, std::string_view content) {
    const char* data = content.data();
    size_t size = content.size();
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// A name nobody can guess before it is made: a link planted in advance
// would have to be planted under every one of them, and O_EXCL refuses the
// rare one that is taken.
std::string TemporaryName(const std::string& name) {
    static std::mutex lock;
    static std::mt19937_64 random{std::random_device{}()};
    uint64_t bits;
    {
        std::lock_guard<std::mutex> guard(lock);
        bits = random();
    }
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".tmp.%d.%016llx", int(getpid()),
                  static_cast<unsigned long long>(bits));
    return name + suffix;
}

struct HeldImage {
    std::mutex lock;
    std::atomic<int> fd{-1};  // read without the lock: every log line asks for it
    std::string dir;
    dev_t dev = 0;
    ino_t ino = 0;
    std::atomic<bool> lost{false};
};
HeldImage& Held() {
    static HeldImage* held = new HeldImage;  // outlives libraries unloading at exit
    return *held;
}

bool AllDigits(const std::string& text) {
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int WriteImageFileFrom(int dirFd, const std::string& name, const std::function<int(int fd)>& fill,
                       StoragePart part, mode_t mode) {
    if (dirFd < 0) return EBADF;
    if (name.empty() || name.find('/') != std::string::npos) return EINVAL;
    if (dirFd == ImageFolderFd() && ImageFolderGone()) return kImageGone;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        temp = TemporaryName(name);
        fd =
            openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    // A switched fault fails the write itself: what reaches the rename is
    // only ever a whole file.
    int err = StorageFaultErrno(part);
    if (!err) err = fill(fd);
    if (!err && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    if (!err && renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) err = errno;
    if (err) {
        unlinkat(dirFd, temp.c_str(), 0);
        return err;
    }
    // The rename is durable once the folder is: a failure here cannot undo a
    // file that is already whole in place, so it is not one of the write's.
    fsync(dirFd);
    return 0;
}

int WriteImageFile(int dirFd, const std::string& name, std::string_view content, StoragePart part,
                   mode_t mode) {
    return WriteImageFileFrom(
        dirFd, name, [&](int fd) { return WriteAll(fd, content); }, part, mode);
}

int WriteImageFileAt(const std::string& path, std::string_view content) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return errno;
    int err = WriteImageFile(dirFd, name, content);
    close(dirFd);
    return err;
}

DWORD ImageWriteError(int err) {
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ERROR_DISK_FULL;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case kImageGone:
            return ERROR_FILE_INVALID;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

bool IsWriterTemporary(const std::string& name, pid_t* pid) {
    const size_t at = name.find(".tmp.");
    if (at == std::string::npos || at == 0) return false;
    std::string rest = name.substr(at + 5);
    const size_t dot = rest.find('.');
    std::string digits = rest.substr(0, dot);
    if (!AllDigits(digits)) return false;
    if (dot != std::string::npos) {
        const std::string random = rest.substr(dot + 1);
        if (random.size() != 16 ||
            random.find_first_not_of("0123456789abcdef") != std::string::npos)
            return false;
    }
    *pid = pid_t(std::stol(digits));
    return true;
}

void RemoveStaleTemporaries(int dirFd) {
    int copy = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!d) {
        if (copy >= 0) close(copy);
        return;
    }
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        pid_t pid = 0;
        if (!IsWriterTemporary(e->d_name, &pid)) continue;
        const bool alive = pid != getpid() && (kill(pid, 0) == 0 || errno == EPERM);
        if (!alive) stale.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string& name : stale) unlinkat(dirFd, name.c_str(), 0);
}

int OpenImageFolder(const std::string& dir) {
    return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void HoldImageFolder(int dirFd, const std::string& dir) {
    HeldImage& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    if (held.fd >= 0) close(held.fd);
    held.fd = dirFd;
    // Absolute, so that a later change of the current folder is not taken
    // for a replaced image; links on the way stay as written, so that a
    // linked folder pointed elsewhere is.
    held.dir = dir;
    if (!dir.empty() && dir[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (cwd) held.dir = std::string(cwd) + "/" + dir;
        std::free(cwd);
    }
    held.lost = false;
    struct stat st {};
    if (dirFd >= 0 && fstat(dirFd, &st) == 0) {
        held.dev = st.st_dev;
        held.ino = st.st_ino;
    }
}

int ImageFolderFd() { return Held().fd.load(std::memory_order_acquire); }

bool ImageFolderGone() {
    HeldImage& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    if (held.fd < 0) return false;
    if (held.lost) return true;
    struct stat now {};
    const bool same =
        stat(held.dir.c_str(), &now) == 0 && now.st_dev == held.dev && now.st_ino == held.ino;
    if (same) return false;
    held.lost = true;
    std::fprintf(stderr,
                 "vxplatform: the image folder %s was deleted or replaced while this program "
                 "ran on it; nothing more is written to it (stop the program and start it "
                 "again)\n",
                 held.dir.c_str());
    return true;
}

bool ImageFolderLost() { return Held().lost.load(); }

int StorageFaultErrno(StoragePart part) {
    return g_storageFaults[static_cast<int>(part)].load(std::memory_order_relaxed);
}

}  // namespace vxsim::detail

namespace vxsim {

void SetStorageFault(StoragePart part, StorageFault fault) {
    const int err = fault == StorageFault::NoSpace        ? ENOSPC
                    : fault == StorageFault::ReadOnly     ? EROFS
                    : fault == StorageFault::AccessDenied ? EACCES
                                                          : 0;
    detail::g_storageFaults[static_cast<int>(part)].store(err);
}

int WriteImageFileIn(int dirFd, const std::string& name, std::string_view content, unsigned mode) {
    return detail::WriteImageFileFrom(
        dirFd, name,
        [&](int fd) {
            const int err = detail::WriteAll(fd, content);
            return err ? err : fchmod(fd, mode_t(mode) & 07777) == 0 ? 0 : errno;
        },
        StoragePart::ImageFiles, 0600);
}

}  // namespace vxsim
