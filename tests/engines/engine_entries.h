// The engine entries' types as the tests call them through GetProcAddressW,
// and the flag records the SE4500 and Gen6 symbology entries take.
#pragma once

#include "platform/windows.h"

namespace vxengines {

struct Gen6Flags {
    DWORD words[47];
};
struct Se4500Flags {
    DWORD words[42];
};

typedef int(WINAPI* EntryDword)(DWORD);
typedef int(WINAPI* EntryVoid)();
typedef int(WINAPI* EntryHwnd)(HWND);
typedef int(WINAPI* EntryArg)(INT_PTR);
typedef int(WINAPI* EntryArg2)(INT_PTR, INT_PTR);
typedef int(WINAPI* EntryCodeFlag)(int, int);
typedef int(WINAPI* EntryCodeState)(int, int*);
typedef int(WINAPI* EntryAll)(int);
typedef int(WINAPI* EntryGen6Set)(Gen6Flags);
typedef int(WINAPI* EntryGen6Get)(Gen6Flags*);
typedef int(WINAPI* EntrySe4500Set)(Se4500Flags);
typedef int(WINAPI* EntrySe4500Get)(Se4500Flags*);

}  // namespace vxengines
