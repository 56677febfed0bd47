// The one writer of the image's files (registry.reg, profile.ini, the
// channel's record, and whatever imports, snapshots and restores write), the
// running image's folder held by its descriptor, and the storage fault switch
// that makes those writes fail as a full, read-only or foreign disk would.
//
// Thread-safety: every function may be called from any thread. The writer
// takes no platform lock; writes of one name by two threads end with one
// whole file or the other, never a mix.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

#include "platform/control.h"
#include "platform/types.h"

namespace vxsim::detail {

// ---- The writer ----------------------------------------------------------

// Writes content as the whole file `name` of the folder open as dirFd.
// A temporary file "NAME.tmp.<pid>.<random>" is created in that folder with
// O_CREAT|O_EXCL|O_NOFOLLOW (so a link planted under any name is never
// followed: a taken name is skipped), written, fsynced, renamed over NAME
// with renameat (a link standing at NAME is replaced, not followed), and the
// folder is fsynced. name is a plain file name, without a separator.
//
// Answers 0, or the errno of the step that failed (ENOSPC, EROFS, EACCES...);
// on failure NAME holds what it held before and no temporary file is left.
// Unless the storage fault of part says otherwise (see SetStorageFault).
int WriteImageFile(int dirFd, const std::string& name, std::string_view content,
                   StoragePart part = StoragePart::ImageFiles, mode_t mode = 0666);
// The same, with the new file's content produced by fill(fd), which answers
// 0 or an errno (for copies too large to hold in memory; fill may change
// the file's mode through fd). The new file is created with mode, which the
// process's umask narrows as for any create.
int WriteImageFileFrom(int dirFd, const std::string& name, const std::function<int(int fd)>& fill,
                       StoragePart part, mode_t mode);
// For a file named by a host path (an image that is not running, such as one
// being created): opens its folder, following links on the folder's own path
// as the caller wrote it, and writes there.
int WriteImageFileAt(const std::string& path, std::string_view content);

// The Win32 error a caller is answered for the writer's errno:
// ERROR_DISK_FULL for a full disk or quota, ERROR_WRITE_PROTECT for a
// read-only file system, ERROR_FILE_INVALID for an image folder that was
// deleted or replaced, ERROR_ACCESS_DENIED for anything else.
DWORD ImageWriteError(int err);
// The errno the writer answers when the running image's folder was deleted or
// replaced under the program (see ImageFolderGone).
constexpr int kImageGone = ESTALE;

// Whether a file name is a temporary file the writer leaves when its process
// dies between the create and the rename: "NAME.tmp.<pid>.<random>", or the
// older "NAME.tmp.<pid>". Gives the pid.
bool IsWriterTemporary(const std::string& name, pid_t* pid);
// Removes those temporary files of a folder whose process no longer runs (or
// is this one: the platform writes under its lock, so none of its own writes
// is under way when it starts).
void RemoveStaleTemporaries(int dirFd);

// ---- The running image's folder --------------------------------------------

// Opens an image folder as the terminal holds it: the folder the path names
// when it is opened (an image reached through a linked folder works); -1 and
// errno when it cannot be.
int OpenImageFolder(const std::string& dir);
// Takes the descriptor as the running terminal's image folder (or drops the
// one held with -1): every later write of the image goes through it.
void HoldImageFolder(int dirFd, const std::string& dir);
// The held folder's descriptor, -1 when no image runs.
int ImageFolderFd();
// True once the path the image was started from no longer leads to the folder
// held (deleted, or deleted and made again). Says so once on stderr; from
// then on the program writes nothing more to the image: the writer, the logs
// and the files of root/ refuse with kImageGone.
bool ImageFolderGone();
// The same without looking at the path again: what the last check found.
bool ImageFolderLost();

// ---- The storage fault switch ------------------------------------------------

// The errno the part's writes fail with while a fault is set; 0 when none is.
int StorageFaultErrno(StoragePart part);

}  // namespace vxsim::detail
