// Files over the image's root/ folder: CreateFileW with share modes and
// creation dispositions, reads, writes, seeks, copies, deletes, attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "file_objects.h"
#include "platform/file.h"
#include "platform/sysinfo.h"
#include "terminal.h"

namespace vxsim::detail {
namespace {

// Carries the platform's file calls out on host files through POSIX calls, and enforces itself the
// rules the host does not: share modes, the read-only attribute and the platform's error codes. A
// path goes through MapFilePath to a host path, is checked against the host's stat result and the
// open handles, and is only then opened, copied or removed. CreateFileW leaves a FileObject in the
// handle table; reads, writes and seeks find it there by handle and work on its descriptor. The
// table is also the record of who has a file open, so each exported call holds the terminal's lock
// from its checks to its last action.
constexpr DWORD kErrorNegativeSeek = 131;

// An open file. The host descriptor is opened for writing only when the
// handle may write, so that a read-only file can be read by a process that
// is not root on the host.
struct FileObject : KernelObject {
    // The descriptor lives as long as the object: it closes when the last shared pointer goes, so
    // a caller that still holds one can finish with it after the handle is removed.
    ~FileObject() override {
        if (fd >= 0) close(fd);
    }
    const char* Kind() const override { return "file"; }
    std::u16string Name() const override { return name; }

    int fd = -1;
    // The access and share mode the handle was opened with. Transfers are checked against access,
    // not against the descriptor, which may allow more; later opens are checked against both.
    DWORD access = 0;
    DWORD share = 0;
    // Device and inode together identify the host file, so two paths that lead to the same file
    // are still seen as one when share modes are compared.
    dev_t dev = 0;
    ino_t ino = 0;
    std::u16string name;
};

// An access of 0 neither reads nor writes, so such a handle passes no transfer and its access
// clashes with no share mode.
bool Reads(DWORD access) { return (access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE)) != 0; }
bool Writes(DWORD access) { return (access & (GENERIC_WRITE | GENERIC_ALL)) != 0; }

// Two opens of one file coexist only when each one's share mode admits what
// the other one does with the file.
bool Conflicts(DWORD accessA, DWORD shareA, DWORD accessB, DWORD shareB) {
    // Both directions are tested, so the order of the two opens does not matter. Example: A reads
    // and shares only reading, B writes and shares both. B admits A's reading, but A does not
    // admit B's writing, so the last test answers true.
    if (Reads(accessA) && !(shareB & FILE_SHARE_READ)) return true;
    if (Writes(accessA) && !(shareB & FILE_SHARE_WRITE)) return true;
    if (Reads(accessB) && !(shareA & FILE_SHARE_READ)) return true;
    if (Writes(accessB) && !(shareA & FILE_SHARE_WRITE)) return true;
    return false;
}

// Goes through the whole handle table and keeps the files whose device and inode match st; the
// cast gives null for devices and events, which drops them. The caller must hold the lock while it
// acts on the answer, or another thread could open the file in between.
std::vector<std::shared_ptr<FileObject>> OpenFilesOf(const struct stat& st) {
    std::vector<std::shared_ptr<FileObject>> files;
    for (auto& entry : AllHandles()) {
        auto file = std::dynamic_pointer_cast<FileObject>(entry.second);
        if (file && file->dev == st.st_dev && file->ino == st.st_ino) files.push_back(file);
    }
    return files;
}

// True when an open with this access and share mode can stand beside each handle already open on
// the file; a file nobody has open admits any.
bool ShareAllowsStat(const struct stat& st, DWORD access, DWORD share) {
    for (auto& file : OpenFilesOf(st)) {
        if (Conflicts(access, share, file->access, file->share)) return false;
    }
    return true;
}

// The read-only attribute lives in the host file's owner write bit, so that
// a person sees it with ls -l and sets it with chmod a-w; the platform
// enforces it itself, since the host lets root write anyway.
bool ReadOnlyMode(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Changes only the write bits and keeps the other permissions. Setting clears all three: 0664
// becomes 0444. Clearing gives back the owner's alone: 0444 becomes 0644, so group and other write
// bits are not restored. The mask 07777 strips the file type that st_mode also carries.
bool SetReadOnlyMode(const std::string& hostPath, const struct stat& st, bool readOnly) {
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    return chmod(hostPath.c_str(), mode) == 0;
}

// The text before the last slash, or the current folder for a bare name: "a/b.txt" gives "a",
// "b.txt" gives ".".
std::string ParentOf(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : hostPath.substr(0, slash);
}

bool IsDirectory(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The error the platform gives for a name that is not there: a missing file
// in an existing folder, or a missing folder on the way.
DWORD MissingError(const std::string& hostPath) {
    return IsDirectory(ParentOf(hostPath)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Host errors without a closer match, such as EACCES or EPERM, come out as access denied. Call it
// before anything else that may change errno.
DWORD ErrorOfErrno(int err) {
    switch (err) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

// Maps a device path to its host path; false (and the error set) when it
// names nothing below root/.
bool MapFilePath(LPCWSTR path, std::string* hostPath) {
    // Tested before MapPath, so that a null or empty name is refused here with the same error as a
    // path that does not map.
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!MapPath(path, hostPath)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

// Null both for a handle that is not in the table and for one that belongs to another kind of
// object, such as an event.
std::shared_ptr<FileObject> FindFile(HANDLE handle) {
    return std::dynamic_pointer_cast<FileObject>(FindHandle(handle));
}

// The file behind a handle for a read or a write of count bytes from or to
// buffer; null, with the error set, when the handle or the call is refused.
std::shared_ptr<FileObject> FileForTransfer(HANDLE handle, bool write, const void* buffer,
                                            DWORD count) {
    auto file = FindFile(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!(write ? Writes(file->access) : Reads(file->access))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A null buffer is accepted when the count is 0, since nothing is then read from it or written
    // to it.
    if (!buffer && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return file;
}

// One write may take only part of the data, so it goes on from where the last one stopped and
// repeats a call that a signal interrupted. On false, part of the data may already be in the file.
// A size of 0 succeeds without touching data.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The file half of CreateFileW; the caller holds the lock. Refusals are settled from stat before
// the host file is opened, because the open itself may create or truncate it. The last error is
// set on success as well as on failure.
HANDLE OpenFile(LPCWSTR fileName, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
    std::string hostPath;
    if (!MapFilePath(fileName, &hostPath)) return INVALID_HANDLE_VALUE;
    // The range test relies on the dispositions being consecutive numbers from CREATE_NEW to
    // TRUNCATE_EXISTING. Truncating an existing file also demands write access, which
    // CREATE_ALWAYS does not.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !Writes(access))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    struct stat st;
    bool exists = stat(hostPath.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists) {
        DWORD missing = MissingError(hostPath);
        // A missing folder stops every disposition; a missing file stops only the two that need
        // one to exist. CREATE_NEW, CREATE_ALWAYS and OPEN_ALWAYS go on to create it.
        if (missing == ERROR_PATH_NOT_FOUND || disposition == OPEN_EXISTING ||
            disposition == TRUNCATE_EXISTING) {
            SetLastError(missing);
            return INVALID_HANDLE_VALUE;
        }
    } else {
        if (disposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
        // Truncation counts as a change even when the handle only reads: CREATE_ALWAYS with
        // GENERIC_READ on a read-only file is refused.
        if (ReadOnlyMode(st) && (Writes(access) || truncates)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // Checked before anything is truncated: a refused open leaves the
        // file as it was.
        if (!ShareAllowsStat(st, access, share)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    }

    int flags = O_CLOEXEC;
    bool truncates = exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
    // Truncating needs a writable descriptor, as POSIX leaves O_TRUNC with O_RDONLY undefined. The
    // handle gains nothing by it, since FileForTransfer goes by the access asked for.
    flags |= (Writes(access) || truncates) ? O_RDWR : O_RDONLY;
    if (truncates) flags |= O_TRUNC;
    // If another host process creates the file after the stat above, O_EXCL makes the open fail
    // with ERROR_FILE_EXISTS instead of taking over a file whose attributes and sharing were not
    // checked.
    if (!exists) flags |= O_CREAT | O_EXCL;
    int fd = open(hostPath.c_str(), flags, 0666);
    if (fd < 0) {
        SetLastError(ErrorOfErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // The identity comes from the descriptor, because st holds nothing for a file that has just
    // been created.
    struct stat opened;
    fstat(fd, &opened);
    // The attribute is applied only to a new file, and after the open: the host checks permissions
    // when opening, so this handle can still write what it creates.
    if (!exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetReadOnlyMode(hostPath, opened, true);
    }

    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->access = access;
    file->share = share;
    file->dev = opened.st_dev;
    file->ino = opened.st_ino;
    file->name = fileName;
    HANDLE handle = AddHandle(file);
    // Success is not silent: CREATE_ALWAYS and OPEN_ALWAYS report through the last error that the
    // file was already there, which is how a caller tells a reopened file from a new one.
    bool reopened = exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reopened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

}  // namespace

// The share check by host path, for callers outside this file. The lock is recursive, so it may be
// called with the lock already held. A path that cannot be examined has no conflict and answers
// true.
bool ShareAllows(const std::string& hostPath, DWORD access, DWORD share) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) return true;
    return ShareAllowsStat(st, access, share);
}

// False for folders and for names that are not there, so false does not mean that the file exists.
bool IsReadOnlyFile(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ReadOnlyMode(st);
}

}  // namespace vxsim::detail

using namespace vxsim::detail;

extern "C" {

// A pending injected fault comes first, so it also hits device names. Device names are then split
// off before any path mapping, and the rest goes to OpenFile. The security attributes and the
// template handle are ignored.
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    DWORD error = 0;
    if (TakeFault(vxsim::Fault::CreateFile, &error)) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string device;
    if (lpFileName && IsDeviceName(lpFileName, &device)) {
        HANDLE handle = OpenDevice(device, dwDesiredAccess, &error);
        SetLastError(handle == INVALID_HANDLE_VALUE ? error : ERROR_SUCCESS);
        return handle;
    }
    return OpenFile(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                    dwFlagsAndAttributes);
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Cleared before any check, so that every failure reports 0 bytes, even one that comes after
    // part of the data has arrived.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = FileForTransfer(hFile, false, lpBuffer, nNumberOfBytesToRead);
    if (!file) return FALSE;
    char* out = static_cast<char*>(lpBuffer);
    DWORD total = 0;
    // Repeats until the count is met or the file ends. Asked for 100 bytes with 30 left, the first
    // read gives 30, the next gives 0, and the call succeeds with 30; at the end of the file it
    // succeeds with 0.
    while (total < nNumberOfBytesToRead) {
        ssize_t n = read(file->fd, out + total, nNumberOfBytesToRead - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastError(ErrorOfErrno(errno));
            return FALSE;
        }
        if (n == 0) break;  // end of file: a short read succeeds
        total += DWORD(n);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto file = FileForTransfer(hFile, true, lpBuffer, nNumberOfBytesToWrite);
    if (!file) return FALSE;
    // All or nothing in what is reported: if writing stops partway, the count stays 0 although
    // some bytes may have reached the file.
    if (!WriteAll(file->fd, static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite)) {
        SetLastError(ErrorOfErrno(errno));
        return FALSE;
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    return TRUE;
}

// The position is the host descriptor's own, so it is the one ReadFile and WriteFile continue
// from. The two halves of the distance join before the sign is read: a high word of -1 with a low
// word of 0xFFFFFFF6 means -10.
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                            DWORD dwMoveMethod) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto file = FindFile(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high word the distance is a signed 64-bit value; without one
    // the 32-bit distance is signed.
    int64_t distance =
        lpDistanceToMoveHigh
            ? int64_t((uint64_t(uint32_t(*lpDistanceToMoveHigh)) << 32) | uint32_t(lDistanceToMove))
            : int64_t(lDistanceToMove);
    off_t base;
    switch (dwMoveMethod) {
        case FILE_BEGIN:
            base = 0;
            break;
        case FILE_CURRENT:
            base = lseek(file->fd, 0, SEEK_CUR);
            break;
        case FILE_END:
            base = lseek(file->fd, 0, SEEK_END);
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
        SetLastError(ErrorOfErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    // Worked out in 64 bits and checked before the final seek. From the end of a 100-byte file,
    // -10 gives 90, while -101 gives -1 and is refused with its own error code.
    int64_t target = int64_t(base) + distance;
    if (target < 0) {
        SetLastError(kErrorNegativeSeek);
        return INVALID_SET_FILE_POINTER;
    }
    // A target past the end is accepted; the host file grows only when something is written there.
    if (lseek(file->fd, off_t(target), SEEK_SET) < 0) {
        SetLastError(ErrorOfErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    // The high word goes back through the same pointer that brought it in: position 0x100000005
    // returns 5 and stores 1.
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = LONG(uint64_t(target) >> 32);
    // A position whose low word looks like the failure value is told apart
    // by a clear last error.
    if (DWORD(target) == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
    return DWORD(target);
}

// Needs no read or write access on the handle. The size is split in two words: 0x140000000 bytes
// return 0x40000000 and store 1 as the high word.
DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto file = FindFile(hFile);
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    if (lpFileSizeHigh) *lpFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
    // A low word of all ones is also the failure value, so the last error is cleared to mark it as
    // a real size.
    if (DWORD(st.st_size) == 0xFFFFFFFFu) SetLastError(NO_ERROR);
    return DWORD(st.st_size);
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Files, devices and events alike: the object goes when its last handle
    // does (a named event lives on while another handle holds it).
    if (!hObject || hObject == INVALID_HANDLE_VALUE || !RemoveHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Every refusal is decided before the destination is opened, since opening it truncates it. The
// data then goes across in blocks of up to 64 KB, and the attribute is set last.
BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::string from, to;
    if (!MapFilePath(lpExistingFileName, &from) || !MapFilePath(lpNewFileName, &to)) return FALSE;
    struct stat src;
    if (stat(from.c_str(), &src) != 0) {
        SetLastError(MissingError(from));
        return FALSE;
    }
    if (S_ISDIR(src.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat dst;
    bool exists = stat(to.c_str(), &dst) == 0;
    if (!exists && !IsDirectory(ParentOf(to))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (exists) {
        if (bFailIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        // An existing read-only file is not overwritten, even when bFailIfExists allows replacing
        // it.
        if (S_ISDIR(dst.st_mode) || ReadOnlyMode(dst)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // The source is open for reading while the destination is opened
        // exclusively: a file copied onto itself is refused, untouched.
        if ((dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) ||
            !ShareAllowsStat(dst, GENERIC_WRITE, 0)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    // The copy counts as a reader that shares only reading, so it is refused while a handle has
    // the source open for writing or does not share reading.
    if (!ShareAllowsStat(src, GENERIC_READ, FILE_SHARE_READ)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }

    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetLastError(ErrorOfErrno(errno));
        return FALSE;
    }
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        // Taken before close, which may change errno.
        SetLastError(ErrorOfErrno(errno));
        close(in);
        return FALSE;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A failed read and a failed write end the loop alike, and errno is still that of the call
        // that failed. The destination then stays behind with what was copied so far.
        if (n < 0 || (n > 0 && !WriteAll(out, buffer, size_t(n)))) {
            SetLastError(ErrorOfErrno(errno));
            ok = false;
            break;
        }
        if (n == 0) break;
    }
    close(in);
    close(out);
    // The copy takes the source's attributes, read-only included.
    struct stat copied;
    // Done after the data is written and only for a complete copy. Only the write bits follow the
    // source; the other permissions stay those of the destination.
    if (ok && stat(to.c_str(), &copied) == 0) SetReadOnlyMode(to, copied, ReadOnlyMode(src));
    return ok ? TRUE : FALSE;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::string hostPath;
    if (!MapFilePath(lpFileName, &hostPath)) return FALSE;
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) {
        SetLastError(MissingError(hostPath));
        return FALSE;
    }
    if (S_ISDIR(st.st_mode) || ReadOnlyMode(st)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Any open handle blocks the delete, whatever its share mode. The host would allow it and
    // leave the handle working on a file without a name.
    if (!OpenFilesOf(st).empty()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (unlink(hostPath.c_str()) != 0) {
        SetLastError(ErrorOfErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::string hostPath;
    if (!MapFilePath(lpFileName, &hostPath)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) {
        SetLastError(MissingError(hostPath));
        return INVALID_FILE_ATTRIBUTES;
    }
    // Tested first, so a folder is reported as a folder even when its owner write bit is off.
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return ReadOnlyMode(st) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

// The attribute is stored as host permission bits through SetReadOnlyMode, so it outlasts the
// process. Other bits in dwFileAttributes are accepted without effect.
BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::string hostPath;
    if (!MapFilePath(lpFileName, &hostPath)) return FALSE;
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) {
        SetLastError(MissingError(hostPath));
        return FALSE;
    }
    // Only the read-only attribute is kept; folders accept it and ignore it.
    if (S_ISDIR(st.st_mode)) return TRUE;
    if (!SetReadOnlyMode(hostPath, st, (dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)) {
        SetLastError(ErrorOfErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::string hostPath;
    if (!MapFilePath(lpPathName, &hostPath)) return FALSE;
    if (mkdir(hostPath.c_str(), 0777) != 0) {
        // Two host errors mean something else here than in ErrorOfErrno: EEXIST is a name already
        // taken, by a file or a folder, and ENOENT is a missing parent, because the last part of
        // the path is what was to be created.
        SetLastError(errno == EEXIST   ? ERROR_ALREADY_EXISTS
                     : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                       : ErrorOfErrno(errno));
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
