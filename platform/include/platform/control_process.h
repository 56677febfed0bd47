// The simulated process: listings of what it holds (windows, classes, hot
// keys, handles, modules), so that a test can see that a window is gone or a
// handle closed, and its end.
//
// Thread-safety: any thread. Each listing is a copy taken under the terminal
// lock; the handles in it are values to compare, not references the caller
// owns (the objects may be gone by the time it reads them). EndProcess takes
// the loader lock, then the terminal lock, since it frees libraries: it must
// not be called from a library's construction or a window procedure.
//
// Modules and threads: the platform calls into a module's code only through
// window procedures (DispatchMessageW, SendMessageW, CreateWindowExW and
// DestroyWindow). Unloading a module (FreeLibrary of its last reference) and
// ending the process (EndProcess, StopTerminal, a start that ends it) wait
// for the window procedures that other threads are running in it to return,
// and refuse new ones meanwhile: such a message is not dispatched and
// answers 0. Whoever waits holds no platform lock, so a procedure being
// waited for may still call into the platform; one that is blocked on the
// waiting thread keeps it waiting (a line on stderr says so after 5 s). The
// platform never calls into a module once it is unloaded: a window whose
// procedure lay in it is not dispatched to (the call answers 0), is
// destroyed by its own thread at that thread's next call into the platform
// without a call to its procedure, and the debug console says so; classes
// whose procedure lay in it are unregistered. A thread that runs a library's
// code itself (calling its exports) must be done with it before another
// thread frees it or ends the process: the platform cannot see it there.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/window.h"

namespace vxsim {

struct WindowInfo {
    HWND hwnd;
    std::u16string className;
    std::u16string title;
    DWORD threadId;
    // As CreateWindowExW was given them.
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr;
};
// Every field of a registered class, as RegisterClassW was given it (the
// menu name's text, or empty when it was null).
struct ClassInfo {
    std::u16string name;
    HINSTANCE instance;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::u16string menuName;
};
struct HotKeyInfo {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT vk;
    DWORD threadId;
};
struct HandleInfo {
    HANDLE handle;
    std::string kind;  // "file", "device", "event"
    std::u16string name;
};
struct ModuleInfo {
    HMODULE module;
    std::string hostPath;
    int refCount;
    // Its application objects that are attached: their m_hInstance is this
    // module.
    int attachedApps = 0;
};

VXPLATFORM_API std::vector<WindowInfo> Windows();
VXPLATFORM_API std::vector<ClassInfo> Classes();
VXPLATFORM_API std::vector<HotKeyInfo> HotKeys();
VXPLATFORM_API std::vector<HandleInfo> Handles();
VXPLATFORM_API std::vector<ModuleInfo> Modules();
// Frees every loaded module and drops windows, classes, hot keys, handles,
// events and queued messages, as the platform does when a process ends.
VXPLATFORM_API void EndProcess();

}  // namespace vxsim
