// Internal seam between the loader and the application class: application
// objects constructed while a library loads are attached to that library.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/afx.h"

namespace vxsim::detail {

// The number of application objects constructed so far and not yet claimed;
// the loader notes it before dlopen runs a library's static construction.
size_t PendingAppMark();
// Takes the application objects constructed since the mark (in construction
// order): they belong to the library just loaded.
std::vector<CWinApp*> TakePendingApps(size_t mark);
// Puts back an object TakePendingApps took that belongs to no library of the
// load (a library loaded by the host's loader takes only its own).
void ReturnPendingApp(CWinApp* app);
// The attach step: records the module handle and calls InitInstance. No
// exception leaves it; an exception counts as a false result.
bool AttachApp(CWinApp* app, HMODULE module);
// The exit step: ExitInstance, before the library's static destruction.
void ExitApp(CWinApp* app);
// True while the object has not been destroyed (an application object may be
// destroyed early by its own library, or never attached).
bool AppAlive(CWinApp* app);

}  // namespace vxsim::detail
