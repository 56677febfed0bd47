// Internal: the terminal's path rule on Win32, shared by the file, loader
// and version entries.
#pragma once

#include <string>

#include "platform/types.h"

namespace vxwin {

// The terminal has one file system and no current folder: "Nand\x" and
// "\Nand\x" both name the file at the root. On Win32 both depend on the
// current folder or drive, so they are rooted at the system drive. A path
// with a drive letter, a UNC path and a device name ("DIO1:") stay as they are.
std::wstring RootedPath(LPCWSTR path);
// True when the name holds no folder at all (searched by the loader).
bool BareName(LPCWSTR path);

// A path rooted for the system; a null path stays null, so that the system
// reports its own error.
struct Rooted {
    explicit Rooted(LPCWSTR path) : text(RootedPath(path)), null(path == nullptr) {}
    LPCWSTR get() const { return null ? nullptr : text.c_str(); }
    std::wstring text;
    bool null;
};

}  // namespace vxwin
