// Files over the image's root/ folder: CreateFileW with share modes and
// creation dispositions, reads, writes, seeks, copies, deletes, attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "faults.h"
#include "file_objects.h"
#include "handles.h"
#include "image_files.h"
#include "image_path.h"
#include "path_map.h"
#include "platform/file.h"
#include "platform/sysinfo.h"
#include "relay.h"
#include "terminal.h"

namespace vxsim::detail {
namespace {

constexpr DWORD kErrorNegativeSeek = 131;

// An open file. The host descriptor is opened for writing only when the
// handle may write, so that a read-only file can be read by a process that
// is not root on the host.
struct FileObject : KernelObject {
    ~FileObject() override {
        if (fd >= 0) close(fd);
    }
    const char* Kind() const override { return "file"; }
    std::u16string Name() const override { return name; }

    int fd = -1;
    DWORD access = 0;
    DWORD share = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    std::u16string name;
};

bool Reads(DWORD access) { return (access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE)) != 0; }
bool Writes(DWORD access) { return (access & (GENERIC_WRITE | GENERIC_ALL)) != 0; }

// Two opens of one file coexist only when each one's share mode admits what
// the other one does with the file.
bool Conflicts(DWORD accessA, DWORD shareA, DWORD accessB, DWORD shareB) {
    if (Reads(accessA) && !(shareB & FILE_SHARE_READ)) return true;
    if (Writes(accessA) && !(shareB & FILE_SHARE_WRITE)) return true;
    if (Reads(accessB) && !(shareA & FILE_SHARE_READ)) return true;
    if (Writes(accessB) && !(shareA & FILE_SHARE_WRITE)) return true;
    return false;
}

std::vector<std::shared_ptr<FileObject>> OpenFilesOf(const struct stat& st) {
    std::vector<std::shared_ptr<FileObject>> files;
    for (auto& entry : AllHandles()) {
        auto file = std::dynamic_pointer_cast<FileObject>(entry.second);
        if (file && file->dev == st.st_dev && file->ino == st.st_ino) files.push_back(file);
    }
    return files;
}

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

bool SetReadOnlyMode(int fd, const struct stat& st, bool readOnly) {
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    return fchmod(fd, mode) == 0;
}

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
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ERROR_DISK_FULL;
        case kImageGone:
            return ERROR_FILE_INVALID;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

// Walks a device path to what it names below root/; false (and the error
// set) when the walk is refused.
bool WalkFilePath(LPCWSTR path, WalkedPath* walked) {
    DWORD error = path ? WalkPath(path, walked) : ERROR_PATH_NOT_FOUND;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return false;
    }
    return true;
}

// A path that names an existing file to act on: false (and the error set)
// for a missing name, a folder, or a file name written with a trailing
// separator (that names a folder, and there is none).
bool NamesFile(const WalkedPath& path) {
    DWORD error = ERROR_SUCCESS;
    if (!path.exists())
        error = path.namesFolder() ? ERROR_INVALID_NAME : ERROR_FILE_NOT_FOUND;
    else if (path.isFolder())
        error = ERROR_ACCESS_DENIED;
    else if (path.namesFolder())
        error = ERROR_INVALID_NAME;
    if (error == ERROR_SUCCESS) return true;
    SetLastError(error);
    return false;
}

// Whether the file may be changed: not read-only, not the platform's view.
bool Changeable(const WalkedPath& path) { return !path.readOnlyView() && !ReadOnlyMode(path.st()); }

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
    if (!buffer && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return file;
}

// Whether the device's files may still be written: not once the image's
// folder was deleted or replaced under the program (the error is set).
bool ImageStillHeld() {
    if (!ImageFolderGone()) return true;
    SetLastError(ERROR_FILE_INVALID);
    return false;
}

// A write to a file of root/ that the storage fault switch fails (the error
// is set).
bool DeviceWriteFails() {
    const int err = StorageFaultErrno(vxsim::StoragePart::DeviceFiles);
    if (err == 0) return false;
    SetLastError(ErrorOfErrno(err));
    return true;
}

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

HANDLE OpenFile(LPCWSTR fileName, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
    if ((Writes(access) || disposition != OPEN_EXISTING) && !ImageStillHeld())
        return INVALID_HANDLE_VALUE;
    WalkedPath path;
    if (!WalkFilePath(fileName, &path)) return INVALID_HANDLE_VALUE;
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !Writes(access))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    const struct stat& st = path.st();
    bool exists = path.exists();
    if (path.isFolder()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (path.namesFolder()) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists) {
        if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    } else {
        if (disposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
        if (!Changeable(path) && (Writes(access) || truncates)) {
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
    flags |= (Writes(access) || truncates) ? O_RDWR : O_RDONLY;
    if (truncates) flags |= O_TRUNC;
    if (!exists) flags |= O_CREAT | O_EXCL;
    int fd = path.Open(flags, 0666);
    if (fd < 0) {
        SetLastError(ErrorOfErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat opened;
    fstat(fd, &opened);
    if (!exists && (attributes & FILE_ATTRIBUTE_READONLY)) SetReadOnlyMode(fd, opened, true);

    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->access = access;
    file->share = share;
    file->dev = opened.st_dev;
    file->ino = opened.st_ino;
    file->name = fileName;
    HANDLE handle = AddHandle(file);
    bool reopened = exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reopened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

}  // namespace

bool ShareAllows(const struct stat& st, DWORD access, DWORD share) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return ShareAllowsStat(st, access, share);
}

}  // namespace vxsim::detail

using namespace vxsim::detail;

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    VX_RELAY(CreateFileW, "h s gacc share h disp fattr h", lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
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
    VX_RELAY(ReadFile, "b h h u >u h", hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    if (FailByFault(vxsim::Fault::ReadFile)) return FALSE;
    auto file = FileForTransfer(hFile, false, lpBuffer, nNumberOfBytesToRead);
    if (!file) return FALSE;
    char* out = static_cast<char*>(lpBuffer);
    DWORD total = 0;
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
    VX_RELAY(WriteFile, "b h h u >u h", hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    if (FailByFault(vxsim::Fault::WriteFile)) return FALSE;
    auto file = FileForTransfer(hFile, true, lpBuffer, nNumberOfBytesToWrite);
    if (!file || !ImageStillHeld() || DeviceWriteFails()) return FALSE;
    const off_t at = lseek(file->fd, 0, SEEK_CUR);
    struct stat before {};
    fstat(file->fd, &before);
    if (!WriteAll(file->fd, static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite)) {
        const int err = errno;
        // A write the disk could not take is not half there either: what it
        // added past the old end goes, and the position stays where it was.
        if (at >= 0) {
            if (ftruncate(file->fd, std::max<off_t>(before.st_size, at)) != 0) {
                // the file keeps the part that was written
            }
            lseek(file->fd, at, SEEK_SET);
        }
        SetLastError(ErrorOfErrno(err));
        return FALSE;
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                            DWORD dwMoveMethod) {
    VX_RELAY(SetFilePointer, "u h d ~d seek", hFile, lDistanceToMove, lpDistanceToMoveHigh, dwMoveMethod);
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
    int64_t target = int64_t(base) + distance;
    if (target < 0) {
        SetLastError(kErrorNegativeSeek);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(file->fd, off_t(target), SEEK_SET) < 0) {
        SetLastError(ErrorOfErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = LONG(uint64_t(target) >> 32);
    // A position whose low word looks like the failure value is told apart
    // by a clear last error.
    if (DWORD(target) == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
    return DWORD(target);
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    VX_RELAY(GetFileSize, "u h >u", hFile, lpFileSizeHigh);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto file = FindFile(hFile);
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    if (lpFileSizeHigh) *lpFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
    if (DWORD(st.st_size) == 0xFFFFFFFFu) SetLastError(NO_ERROR);
    return DWORD(st.st_size);
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
    VX_RELAY(CloseHandle, "b h", hObject);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Files, devices and events alike: the object goes when its last handle
    // does (a named event lives on while another handle holds it).
    if (!hObject || hObject == INVALID_HANDLE_VALUE || !RemoveHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    VX_RELAY(CopyFileW, "b s s b", lpExistingFileName, lpNewFileName, bFailIfExists);
    if (FailByFault(vxsim::Fault::CopyFile)) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    WalkedPath from, to;
    if (!WalkFilePath(lpExistingFileName, &from) || !NamesFile(from) ||
        !WalkFilePath(lpNewFileName, &to))
        return FALSE;
    const struct stat& src = from.st();
    // A destination written as a folder names no file to create.
    if (to.namesFolder() && !to.isFolder()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (to.exists()) {
        const struct stat& dst = to.st();
        if (bFailIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        if (to.isFolder() || !Changeable(to)) {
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
    if (!ShareAllowsStat(src, GENERIC_READ, FILE_SHARE_READ)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }

    if (!ImageStillHeld()) return FALSE;
    int in = from.Open(O_RDONLY);
    if (in < 0) {
        SetLastError(ErrorOfErrno(errno));
        return FALSE;
    }
    // The copy is made whole beside the destination and takes its name only
    // then (the image's one writer): a copy that fails, a full disk say,
    // leaves the old destination as it was and no part of the new one.
    const bool readOnly = ReadOnlyMode(src);
    const int err = WriteImageFileFrom(
        to.dir(), to.name(),
        [&](int out) {
            char buffer[65536];
            for (;;) {
                ssize_t n = read(in, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 || (n > 0 && !WriteAll(out, buffer, size_t(n)))) return errno;
                if (n == 0) break;
            }
            // The copy takes the source's attributes, read-only included (a
            // file of the platform's view is copied as the ordinary file it
            // is on the host).
            struct stat copied;
            if (fstat(out, &copied) != 0 || !SetReadOnlyMode(out, copied, readOnly)) return errno;
            return 0;
        },
        vxsim::StoragePart::DeviceFiles, 0666);
    close(in);
    if (err != 0) {
        SetLastError(ErrorOfErrno(err));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    VX_RELAY(DeleteFileW, "b s", lpFileName);
    if (FailByFault(vxsim::Fault::DeleteFile)) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    WalkedPath path;
    if (!WalkFilePath(lpFileName, &path) || !NamesFile(path) || !ImageStillHeld()) return FALSE;
    if (!Changeable(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!OpenFilesOf(path.st()).empty()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (unlinkat(path.dir(), path.name(), 0) != 0) {
        SetLastError(ErrorOfErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    VX_RELAY(GetFileAttributesW, "fattr s", lpFileName);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    WalkedPath path;
    if (!WalkFilePath(lpFileName, &path)) return INVALID_FILE_ATTRIBUTES;
    if (path.isFolder()) return FILE_ATTRIBUTE_DIRECTORY;
    if (!NamesFile(path)) return INVALID_FILE_ATTRIBUTES;
    return Changeable(path) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    VX_RELAY(SetFileAttributesW, "b s fattr", lpFileName, dwFileAttributes);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    WalkedPath path;
    if (!WalkFilePath(lpFileName, &path)) return FALSE;
    // Only the read-only attribute is kept; folders accept it and ignore it.
    if (path.isFolder()) return TRUE;
    if (!NamesFile(path)) return FALSE;
    if (path.readOnlyView()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Changed through a descriptor of the file itself, never through a name
    // that might have become a link.
    int fd = path.Open(O_RDONLY | O_NONBLOCK);
    bool ok = fd >= 0 &&
              SetReadOnlyMode(fd, path.st(), (dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0);
    if (!ok) SetLastError(ErrorOfErrno(errno));
    if (fd >= 0) close(fd);
    return ok ? TRUE : FALSE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    VX_RELAY(CreateDirectoryW, "b s h", lpPathName, lpSecurityAttributes);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    WalkedPath path;
    if (!WalkFilePath(lpPathName, &path) || !ImageStillHeld()) return FALSE;
    if (path.exists()) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (mkdirat(path.dir(), path.name(), 0777) != 0) {
        SetLastError(errno == EEXIST   ? ERROR_ALREADY_EXISTS
                     : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                       : ErrorOfErrno(errno));
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
