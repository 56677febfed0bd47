// Importing a terminal's exported registry (.reg) into the running terminal's
// HKEY_LOCAL_MACHINE. Call it from the thread that started the terminal,
// while no other thread uses the registry; it holds the image as any program
// on it does (the terminal must have been started on it).
//
// Both forms regedit writes are read:
//   - "Windows Registry Editor Version 5.00": UTF-16LE with a byte-order mark
//     (UTF-8 is also taken); hex(2) and hex(7) bytes are UTF-16 and stored as
//     they are.
//   - REGEDIT4: read as UTF-8 when the file is valid UTF-8 (the image's own
//     registry.reg is), otherwise in the terminal's ANSI code page. Its hex(2)
//     and hex(7) bytes are 8-bit text in the same encoding and are converted
//     to UTF-16 -- except, in a UTF-8 file, bytes that already end in a UTF-16
//     terminator (an even count ending 00,00), as the image writes them, which
//     are stored as they are.
// Lines: [KEY] creates a key, [-KEY] deletes it with its sub-keys, "NAME"=DATA
// and @=DATA set a value ("text", dword:, hex:, hex(N):; a line ending in a
// backslash goes on in the next), "NAME"=- deletes one, ';' starts a comment.
// Keys of other roots are skipped, each with a warning naming it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace vxsim {

// Merges the file and writes registry.reg once. On a line it cannot take,
// answers false with "line N: reason", and on a failed write with its
// reason; either way the registry and registry.reg stay as they were.
VXPLATFORM_API bool ImportRegistry(std::string_view fileBytes, std::vector<std::string>* warnings,
                                   std::string* error);

}  // namespace vxsim
