// Device paths mapped to host paths below the image's root/, and the folded
// form under which names of files, keys and values compare. Mapping takes
// the terminal lock; folding takes none.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace vxsim::detail {

// Maps a device path into the host path below root/; ".." and repeated
// separators never leave root/. Device names such as "DIO1:" are not files:
// answers false for them, and for a path through a host link below root/
// (root/ included). This is the control interface's mapping (HostPath, the
// image builder); the device's own services walk paths with WalkPath
// (image_path.h), which opens each folder without following links.
bool MapPath(std::u16string_view devicePath, std::string* hostPath);
bool IsDeviceName(std::u16string_view path, std::u16string* device);
// The same mapping below a given root folder (an image that is not running).
bool MapPathIn(const std::string& rootDir, std::u16string_view devicePath, std::string* hostPath);
// Finds the entry of a host folder whose name folds to the same name, so that
// device paths find existing files in any case. folder is the folder's own
// stat when the caller has it; an open folder (dirFd) is listed through its
// descriptor. Listings are kept per dir until the folder changes.
bool FindFolded(const std::string& dir, const std::string& name, std::string* found,
                const struct stat* folder = nullptr, int dirFd = -1);
// Drops every kept listing (a stopped image's folders may be replaced).
void ForgetListings();

// Names of files, keys and values compare case-insensitively: this is the
// folded form two names share when they are the same name.
std::u16string FoldName(std::u16string_view name);
// The same, one character at a time, and into a buffer a caller reuses.
char16_t FoldChar(char16_t c);
void FoldNameInto(std::u16string_view name, std::u16string* folded);

}  // namespace vxsim::detail
