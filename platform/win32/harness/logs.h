// Internal: the harness's files on Win32, in the image folder's logs/: the
// engine stand-ins' journal and the scanner's view, which the scenario runner
// and the engine libraries share (each module carries its own copy of the
// harness). The delivered library has none of them.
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

}  // namespace vxwin
