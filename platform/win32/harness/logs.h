// Internal: the terminal's logs on Win32, files in the image folder's logs/
// that every module of the process appends to (the library, the engine
// libraries and the simulator each carry their own copy of the seam).
#pragma once

#include <string>

#include "platform/types.h"

namespace vxwin {

// The image folder the simulator started ("VX_TERMINAL" in the process's
// environment); empty when none was started.
std::wstring TerminalFolder();
// The log file of that name in the image's logs/ folder.
std::wstring LogPath(const wchar_t* name);
// Appends the bytes to the log (nothing when no terminal is started).
void AppendLog(const wchar_t* name, const std::string& bytes);
// The whole file at the path, or "" when it cannot be read.
std::string ReadWholeFile(const std::wstring& path);
// The whole log, or "" when there is none.
std::string ReadLog(const wchar_t* name);
// Empties the log.
void ClearLog(const wchar_t* name);
// The file name, without its folder, of the module that holds the address
// (the module a log line names), and that module; "" when none holds it.
std::wstring ModuleFileName(const void* address, HMODULE* module = nullptr);

}  // namespace vxwin
