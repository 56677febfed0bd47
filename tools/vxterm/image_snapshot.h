// Snapshots of a terminal image: its profile.ini, registry.reg and root/ (not
// its logs) kept under DIR/snapshots/NAME, and brought back exactly.
//
// Both hold the image as a program does (its control.lock) while they work,
// so a program cannot start on it meanwhile, and both are refused while
// another holds it. Every file is written whole through a temporary file
// made beside it (O_CREAT | O_EXCL | O_NOFOLLOW), fsynced and renamed in
// place, its folder fsynced; a snapshot or a root/ is made in a temporary
// folder and renamed into place last, so that a failure keeps nothing half
// made and leaves the image as it was.
//
// Thread-safety: one call at a time per image.
#pragma once

#include <string>
#include <vector>

namespace vxterm {

// A snapshot's name: 1..64 of letters, digits, '.', '_' and '-', not
// starting with '.'.
bool ValidSnapshotName(const std::string& name);

// Keeps the image's profile.ini, registry.reg and root/ as snapshot `name`
// (replacing one of that name only with `replace`); false with the reason.
bool TakeSnapshot(const std::string& dir, const std::string& name, bool replace,
                  std::string* error);
// Puts snapshot `name`'s profile.ini, registry.reg and root/ in place of the
// image's own; the logs stay. False with the reason, the image untouched.
bool RestoreSnapshot(const std::string& dir, const std::string& name, std::string* error);
// The image's snapshots, by name.
std::vector<std::string> Snapshots(const std::string& dir);

}  // namespace vxterm
