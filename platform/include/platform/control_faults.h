// Fault injection: the next call of a kind fails with a chosen error, the
// host's writes fail as a full or read-only disk fails them, an
// export is hidden from GetProcAddressW, and the profile's switches make the
// DIO1 driver and the engines misbehave, so that tests reach the library's
// error paths.
//
// Thread-safety: any thread; each call takes the terminal lock. An armed
// fault belongs to the running terminal: the first call of its kind on any
// thread takes it, and a new start of the terminal disarms every fault.
// The storage faults (SetStorageFault) are switches of the process instead,
// set and read atomically without the lock: they hold until set back,
// across starts.
#pragma once

#include <string_view>

#include "platform/control_image.h"
#include "platform/types.h"

namespace vxsim {

enum class Fault {
    RegCreateKey,
    CreateFile,
    CreateWindow,
    RegisterClass,
    LoadLibrary,
    RegSetValue,
    RegQueryValue,
    RegDeleteValue,
    CopyFile,
    DeleteFile,
    ReadFile,
    WriteFile,
    CreateEvent,
    GetFileVersionInfo,
};
// The next call of that kind (RegCreateKeyExW, CreateFileW, CreateWindowExW,
// RegisterClassW, LoadLibraryW, RegSetValueExW, RegQueryValueExW,
// RegDeleteValueW, CopyFileW, DeleteFileW, ReadFile, WriteFile, CreateEventW,
// GetFileVersionInfoW) fails with the error: the registry's functions answer
// it, the others answer their failure (FALSE, NULL, 0) and set it as the
// last error. Nothing of the call is carried out.
VXPLATFORM_API void FailNext(Fault fault, DWORD error);

// Where the platform writes on the host: the image's own files (registry.reg,
// profile.ini: every change's write-back), its lock (control.lock), its
// logs, and the device's files below root/ that calls write for a program
// (WriteFile, CopyFileW).
enum class StoragePart { ImageFiles, Lock, Logs, DeviceFiles };
// How a write fails: a full disk (ENOSPC: ERROR_DISK_FULL), a read-only file
// system (EROFS: ERROR_WRITE_PROTECT), or a folder another user owns (EACCES:
// ERROR_ACCESS_DENIED).
enum class StorageFault { None, NoSpace, ReadOnly, AccessDenied };
// Makes every later write to that part fail as the host would fail it, until
// it is set back to None: a switch, since tests and CI run as root, where
// permission bits stop nothing, and a full disk is hard to come by. It
// belongs to the process, not to a terminal: a start keeps it (so that a test
// can make the lock fail before the start that takes it).
VXPLATFORM_API void SetStorageFault(StoragePart part, StorageFault fault);
VXPLATFORM_API void SetDio1(Dio1State state, DWORD value = 0);
VXPLATFORM_API void HideExport(std::u16string_view libraryFileName, std::string_view exportName);
VXPLATFORM_API void SetEngineOpenResult(int result);
VXPLATFORM_API void SetEngineRecordUnfilled(bool unfilled);

}  // namespace vxsim
