// Snapshots of an image: the lock taken as a program takes it, the files
// copied whole through temporary files and folders renamed into place.
#include "image_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/channel.h"
#include "platform/control.h"

namespace vxterm {
namespace {

namespace fs = std::filesystem;

// Copies a terminal image's profile.ini, registry.reg and root/ into a snapshot folder, and back
// again. TakeSnapshot and RestoreSnapshot share one pattern: check the name and the image, take
// the image's lock, copy the tree under a temporary name, exchange or rename it into place, and
// delete what is left under the temporary name. The lock and the open folders belong to objects
// whose destructors close them, so early returns need no cleanup of their own. Steps are chained
// through `ok`, so that after one fails the later copies and renames are skipped.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// The image's lock, held as a program holds it (platform/channel.h): an
// exclusive flock on DIR/control.lock, which names the holder's process id.
class ImageHold {
public:
    bool Take(const std::string& dir, std::string* error) {
        // Opened without O_TRUNC: until the lock is won, the file may still hold the pid of the
        // running program, which the message below reports.
        m_fd = open((dir + "/control.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            *error = Errno("cannot open " + dir + "/control.lock");
            return false;
        }
        // LOCK_NB makes a held lock fail at once instead of waiting for the other program to end.
        if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            close(m_fd);
            m_fd = -1;
            *error = dir + ": a program (pid " + std::to_string(vxsim::ImageOwner(dir)) +
                     ") is running on this image; stop it first";
            return false;
        }
        const std::string pid = std::to_string(getpid()) + "\n";
        // Emptied first, or a shorter pid would leave old digits behind it: "99\n" written over
        // "12345\n" reads "99\n45\n".
        if (ftruncate(m_fd, 0) != 0 || pwrite(m_fd, pid.data(), pid.size(), 0) < 0) {
            // The lock holds all the same; only its note of the holder is missing.
        }
        return true;
    }
    ~ImageHold() {
        if (m_fd >= 0) close(m_fd);  // the lock goes with it
    }

private:
    int m_fd = -1;
};

// Sole owner of a descriptor, with -1 for none. It can't be copied, because two owners would close
// the same number twice, and by then it might belong to another file.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The leading '.' keeps these names apart from snapshots, since ValidSnapshotName refuses it: for
// "base" and pid 42 the result is ".base.tmp.42".
std::string TempName(const std::string& name) { return "." + name + ".tmp." + std::to_string(getpid()); }

// Appends to bytes, and answers true only when read reached the end of the file; after a read
// error the part read so far stays in bytes.
bool ReadAll(int fd, std::string* bytes) {
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) bytes->append(buf, size_t(n));
    return n == 0;
}

// A file written whole through the image's one writer.
bool Write(int folder, const std::string& name, const std::string& bytes, mode_t mode,
           std::string* error) {
    // The writer returns the error number itself, zero for success, so the message is made from
    // that value and not from errno.
    if (const int err = vxsim::WriteImageFileIn(folder, name, bytes, mode)) {
        *error = "cannot write " + name + ": " + std::strerror(err);
        return false;
    }
    return true;
}

// Copies the folder's files and folders into `to` (an empty folder); a link
// or any other kind of file fails the copy, since the image's root/ never
// shows one to the terminal.
bool CopyTree(int from, int to, const std::string& where, std::string* error) {
    // closedir also closes the descriptor given to fdopendir, so the listing gets a duplicate and
    // `from` stays open for its owner.
    DIR* listing = fdopendir(dup(from));
    if (!listing) {
        *error = Errno("cannot read " + where);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // Both names exist in the new folder already, so mkdirat would fail on them.
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Looks at a link itself and not at its target, so that a link reaches the refusing branch
        // at the end.
        if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            *error = Errno("cannot look at " + where + "/" + name);
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            // Made writable for the owner while it is being filled; a source folder of mode 0555,
            // copied at once, would refuse its own contents to an ordinary user.
            if (mkdirat(to, name.c_str(), 0700) != 0) {
                *error = Errno("cannot make " + name);
                ok = false;
                break;
            }
            // O_DIRECTORY and O_NOFOLLOW make the open fail if the entry has become a link or a
            // file since fstatat looked at it.
            Fd sub(openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            Fd copy(openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.ok() || !copy.ok() || !CopyTree(sub.get(), copy.get(), where + "/" + name, error)) {
                // A failure deeper in the tree has already left a message with the longer path,
                // which is kept; a failed open here leaves none.
                if (error->empty()) *error = Errno("cannot open " + where + "/" + name);
                ok = false;
                break;
            }
            // The mask drops the file type bits: 040755 becomes 0755.
            fchmod(copy.get(), st.st_mode & 07777);
            fsync(copy.get());
        } else if (S_ISREG(st.st_mode)) {
            Fd file(openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            std::string bytes;
            if (!file.ok() || !ReadAll(file.get(), &bytes)) {
                *error = Errno("cannot read " + where + "/" + name);
                ok = false;
                break;
            }
            if (!Write(to, name, bytes, st.st_mode, error)) {
                ok = false;
                break;
            }
        } else {
            *error = where + "/" + name + " is neither a file nor a folder (a link?)";
            ok = false;
            break;
        }
    }
    closedir(listing);
    // Flushes the new entries' names once all are made. A failed copy skips this, since the
    // callers delete it.
    if (ok) fsync(to);
    return ok;
}

// A new folder `temp` in parent with a copy of `from`'s tree.
bool CopyFolder(int parent, const std::string& temp, const std::string& from, std::string* error) {
    // mkdirat refuses a name that exists, so success means an empty folder, as CopyTree expects.
    if (mkdirat(parent, temp.c_str(), 0755) != 0) {
        *error = Errno("cannot make " + temp);
        return false;
    }
    Fd source(open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Fd copy(openat(parent, temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.ok() || !copy.ok()) {
        *error = Errno("cannot open " + from);
        return false;
    }
    return CopyTree(source.get(), copy.get(), from, error);
}

bool ReadFile(const std::string& path, std::string* bytes, mode_t* mode, std::string* error) {
    Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // The type and mode are read from the open descriptor, so they belong to the same file as the
    // bytes.
    if (!fd.ok() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !ReadAll(fd.get(), bytes)) {
        *error = fd.ok() ? path + " is not a file" : Errno("cannot read " + path);
        return false;
    }
    *mode = st.st_mode;
    return true;
}

// Swaps two names of a folder in one step (renameat2 with RENAME_EXCHANGE).
bool Exchange(int folder, const std::string& a, const std::string& b) {
    // Both names have to exist. Neither is missing at any moment, and the old content ends up
    // under the temporary name, where the caller deletes it.
    return renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0;
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    // The error_code form doesn't throw, and a missing path counts as nothing to do, so callers
    // can use it before and after their work alike.
    fs::remove_all(path, ec);
}

bool IsImage(const std::string& dir, std::string* error) {
    struct stat st {};
    if (stat((dir + "/profile.ini").c_str(), &st) != 0) {
        *error = dir + " is not a terminal image (no profile.ini)";
        return false;
    }
    return true;
}

}  // namespace

bool ValidSnapshotName(const std::string& name) {
    // Names become part of a path. Refusing a leading '.' rules out "." and ".." as well as
    // temporary names, and the character set below has no '/'.
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    // Spelled-out ranges, unlike isalnum, don't change with the locale.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

bool TakeSnapshot(const std::string& dir, const std::string& name, bool replace, std::string* error) {
    if (!ValidSnapshotName(name)) {
        *error = "a snapshot's name is 1..64 letters, digits, '.', '_' or '-', not starting with '.'";
        return false;
    }
    if (!IsImage(dir, error)) return false;
    // Declared before the descriptors and so destroyed after them: the lock lasts through the
    // final cleanup, until the function returns.
    ImageHold hold;
    if (!hold.Take(dir, error)) return false;
    const std::string folder = dir + "/snapshots";
    // EEXIST is the usual case from the second snapshot on.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = Errno("cannot make " + folder);
        return false;
    }
    Fd snapshots(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!snapshots.ok()) {
        *error = Errno("cannot open " + folder);
        return false;
    }
    struct stat st {};
    // Looked up under the lock; the answer also decides below between exchanging and renaming.
    const bool exists = fstatat(snapshots.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !replace) {
        *error = "the image has a snapshot " + name + " already (--replace replaces it)";
        return false;
    }
    const std::string temp = TempName(name);
    RemoveTree(folder + "/" + temp);  // left by a snapshot of this process id that was killed
    bool ok = mkdirat(snapshots.get(), temp.c_str(), 0755) == 0;
    if (!ok) *error = Errno("cannot make " + temp);
    if (ok) {
        Fd copy(openat(snapshots.get(), temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        ok = copy.ok();
        // Each step runs only while ok holds, so the first failure's message isn't overwritten by
        // a later step.
        for (const char* file : {"profile.ini", "registry.reg"}) {
            std::string bytes;
            mode_t mode = 0644;
            ok = ok && ReadFile(dir + "/" + file, &bytes, &mode, error) &&
                 Write(copy.get(), file, bytes, mode, error);
        }
        ok = ok && CopyFolder(copy.get(), "root", dir + "/root", error);
        // Flushed before the rename, so that the final name doesn't reach the disk ahead of the
        // folder's entries.
        if (ok) fsync(copy.get());
    }
    // A plain rename can't replace a folder that has contents, so an existing snapshot is
    // exchanged with the new one; its old copy is then removed under the temporary name.
    if (ok && exists) {
        ok = Exchange(snapshots.get(), temp, name);
        if (!ok) *error = Errno("cannot put snapshot " + name + " in place");
    } else if (ok) {
        ok = renameat(snapshots.get(), temp.c_str(), snapshots.get(), name.c_str()) == 0;
        if (!ok) *error = Errno("cannot put snapshot " + name + " in place");
    }
    RemoveTree(folder + "/" + temp);  // the half-made copy, or the snapshot it replaced
    // Makes the new name itself durable, as the rename changed this folder.
    if (ok) fsync(snapshots.get());
    return ok;
}

bool RestoreSnapshot(const std::string& dir, const std::string& name, std::string* error) {
    // A refused name can have any length, so the message quotes at most 64 characters of it.
    if (!ValidSnapshotName(name)) {
        *error = "no snapshot '" + name.substr(0, 64) + "' (a name of letters, digits, '.', '_' or '-')";
        return false;
    }
    if (!IsImage(dir, error)) return false;
    const std::string from = dir + "/snapshots/" + name;
    struct stat st {};
    // lstat doesn't follow links, so a link with the snapshot's name isn't taken for one.
    if (lstat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "the image has no snapshot " + name;
        return false;
    }
    ImageHold hold;
    if (!hold.Take(dir, error)) return false;
    Fd image(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!image.ok()) {
        *error = Errno("cannot open " + dir);
        return false;
    }
    // root/ is copied beside its place first, the files read; only then is
    // anything put in place.
    const std::string rootTemp = TempName("root");
    // A leftover of this name would make the mkdirat in CopyFolder fail.
    RemoveTree(dir + "/" + rootTemp);
    bool ok = CopyFolder(image.get(), rootTemp, from + "/root", error);
    std::string files[2];
    mode_t modes[2] = {0644, 0644};
    const char* const names[2] = {"profile.ini", "registry.reg"};
    // Both files are read before either is written: if registry.reg can't be read, profile.ini
    // hasn't been touched yet.
    for (int i = 0; i < 2; ++i)
        ok = ok && ReadFile(from + "/" + names[i], &files[i], &modes[i], error);
    for (int i = 0; i < 2; ++i) ok = ok && Write(image.get(), names[i], files[i], modes[i], error);
    if (ok) {
        // An exchange needs both names, so an image that has lost its root/ gets the copy by a
        // plain rename.
        const bool hadRoot = lstat((dir + "/root").c_str(), &st) == 0;
        ok = hadRoot ? Exchange(image.get(), rootTemp, "root")
                     : renameat(image.get(), rootTemp.c_str(), image.get(), "root") == 0;
        if (!ok) *error = Errno("cannot put root/ in place");
    }
    RemoveTree(dir + "/" + rootTemp);  // the root/ it replaced, or the half-made copy
    fsync(image.get());
    return ok;
}

std::vector<std::string> Snapshots(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error_code, a missing snapshots folder gives an empty range instead of an exception,
    // and so an empty list. The name check drops temporary folders.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir + "/snapshots", ec))
        if (ValidSnapshotName(entry.path().filename().string()) && entry.is_directory(ec))
            names.push_back(entry.path().filename().string());
    // Directory order is unspecified. This sort goes by bytes, which puts "B" before "a".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vxterm
