// Window classes and windows: RegisterClassW, UnregisterClassW,
// CreateWindowExW, DestroyWindow, DefWindowProcW, FindWindowW, IsWindow,
// LoadIconW, GetStockObject.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "entry.h"
#include "faults.h"
#include "logs.h"
#include "module_calls.h"
#include "platform/control.h"
#include "platform/sysinfo.h"
#include "platform/window.h"
#include "relay.h"
#include "terminal.h"
#include "window_state.h"

namespace vxsim::detail {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// A small number in place of a class name is the class's atom.
bool IsAtomName(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// A class is identified by its instance together with its name or atom, so two modules can each
// register the same name. The caller holds Lock(). The result points into the class list, so it
// holds only until a class is added or removed.
WindowClass* FindClass(LPCWSTR name, HINSTANCE instance) {
    auto& system = Windowing();
    for (auto& cls : system.classes) {
        if (cls.instance != instance) continue;
        if (IsAtomName(name) ? cls.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                             : cls.folded == FoldWindowName(name))
            return &cls;
    }
    return nullptr;
}

// Runs a window procedure and turns an exception that escapes it into the answer 0. For WM_CREATE
// that counts as consent, so the window stays; for WM_DESTROY the destruction simply goes on.
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        return proc(hwnd, msg, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

// Erases the window and what is queued for it; the caller holds Lock().
void EraseWindow(HWND hwnd) {
    auto& system = Windowing();
    auto it = system.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == system.windows.end()) return;
    // The queue is found through the thread stored in the record, so this has to come before the
    // record is erased. Only messages addressed to this window go; the thread's others stay
    // queued.
    auto queue = system.queues.find(it->second.threadId);
    if (queue != system.queues.end()) {
        auto& messages = queue->second.messages;
        messages.erase(std::remove_if(messages.begin(), messages.end(),
                                      [&](const QueuedMessage& m) { return m.msg.hwnd == hwnd; }),
                       messages.end());
    }
    system.windows.erase(it);
}

// Stock objects and icons are handles of their own that nothing frees.
constexpr uintptr_t kStockBase = 0x7F0000;
// The two ranges must not meet: stock handles run from 0x7F0004 to 0x7F0050, icon handles from
// 0x7FFC00 (id 32512) to 0x7FFC18 (id 32518).
constexpr uintptr_t kIconBase = 0x7E0000;

void DropAll() { DropWindowSystem(); }
// The constant exists for its initializer, which hooks DropAll into the end of the process during
// static initialization.
const bool g_registered = (OnPhase(Phase::EndProcess, 20, DropAll), true);

}  // namespace

// Creation on first use is thread-safe by the language, but the contents are not: code that reads
// or changes them holds Lock().
WindowSystem& Windowing() {
    static WindowSystem* system = new WindowSystem();  // outlives every static destructor
    return *system;
}

// The caller holds Lock(). The pointer is good only until the window is erased, so what is needed
// after unlocking has to be copied out first.
Window* FindWindowRecord(HWND hwnd) {
    auto& windows = Windowing().windows;
    auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == windows.end() ? nullptr : &it->second;
}

// Folds only A to Z, so "VX_TrayWindow" becomes "vx_traywindow" while an accented capital stays as
// it is. Names must be folded on both sides of a comparison.
std::u16string FoldWindowName(std::u16string_view name) {
    std::u16string folded(name);
    for (auto& ch : folded)
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
    return folded;
}

// Validates and stores a class without fault injection or relay, so that the platform's own
// windows can use it as well as RegisterClassW. Returns the atom, or 0 with the last error set.
ATOM RegisterClassRecord(const WNDCLASSW& wc) {
    // The atom test must come before the name is dereferenced: a small number is no address, and
    // reading through it would crash.
    if (!wc.lpfnWndProc || !wc.lpszClassName || IsAtomName(wc.lpszClassName) ||
        !*wc.lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Guard guard(Lock());
    auto& system = Windowing();
    if (FindClass(wc.lpszClassName, wc.hInstance)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass cls;
    cls.name = wc.lpszClassName;
    cls.folded = FoldWindowName(cls.name);
    cls.instance = wc.hInstance;
    cls.proc = wc.lpfnWndProc;
    cls.fields = wc;
    cls.fields.lpszMenuName = cls.fields.lpszClassName = nullptr;  // not kept: the caller's memory
    // A menu given as a small number is a resource id and not a string, so it is not copied.
    if (wc.lpszMenuName && !IsAtomName(wc.lpszMenuName)) cls.menuName = wc.lpszMenuName;
    // Atoms of registered classes lie in 0xC000..0xFFFF and are not reused soon.
    do {
        cls.atom = system.nextAtom;
        // After 0xFFFF the counter wraps to 0xC000, and the loop then steps past atoms that
        // registered classes still hold.
        system.nextAtom = system.nextAtom == 0xFFFF ? 0xC000 : system.nextAtom + 1;
    } while (std::any_of(system.classes.begin(), system.classes.end(),
                         [&](const WindowClass& c) { return c.atom == cls.atom; }));
    system.classes.push_back(cls);
    return cls.atom;
}

// Only makes the record: no procedure is called and no WM_CREATE is sent. Style, position and size
// are left for CreateWindowExW to fill in. Name, atom and procedure are copied from the class, so
// the window does not depend on the class record afterwards.
HWND CreateWindowRecord(LPCWSTR className, LPCWSTR title, HWND parent, HINSTANCE instance) {
    if (!className) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Guard guard(Lock());
    auto& system = Windowing();
    WindowClass* cls = FindClass(className, instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (parent && !FindWindowRecord(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Window window;
    window.hwnd = reinterpret_cast<HWND>(system.nextWindow);
    system.nextWindow += 4;  // handles are never reused
    window.parent = parent;
    window.className = cls->name;
    window.atom = cls->atom;
    window.title = title ? title : u"";
    window.proc = cls->proc;
    window.instance = instance;
    // The creating thread owns the window; DestroyWindow refuses every other thread.
    window.threadId = GetCurrentThreadId();
    // Keyed by the handle's value. As handles only grow, key order is creation order, which
    // FindWindowW relies on when it walks backwards.
    system.windows[reinterpret_cast<uintptr_t>(window.hwnd)] = window;
    return window.hwnd;
}

namespace {
// Windows of unloaded modules that their threads have not destroyed yet: each
// is one unit of the entry's work (entry.h). The caller holds Lock().
size_t g_unloadedWindows = 0;
}  // namespace

// Empties the whole window system without calling any window procedure, so no window gets
// WM_DESTROY here.
void DropWindowSystem() {
    Guard guard(Lock());
    auto& system = Windowing();
    // Windows still waiting for their threads each hold one unit of g_entryWork. Those units are
    // given back here, because the records that would have released them are about to vanish.
    g_entryWork.fetch_sub(static_cast<uint32_t>(g_unloadedWindows));
    g_unloadedWindows = 0;
    for (auto& entry : system.queues)
        for (auto& sent : entry.second.sent) AnswerSent(*sent, 0);
    // The handle and atom counters are not reset, so a handle kept from before the drop does not
    // name a later window.
    system.windows.clear();
    system.classes.clear();
    system.queues.clear();
    system.hotKeys.clear();
    // Wakes the waiting threads so that they look again at queues that are now gone.
    system.posted.notify_all();
}

// Marks the windows whose procedure lies in the module but leaves their removal to the owning
// threads, through DestroyWindowsOfUnloadedModules(). Windows marked earlier are skipped, so each
// is counted once.
void WindowsOfUnloadedModule(void* dl, const std::string& name) {
    Guard guard(Lock());
    auto& system = Windowing();
    for (auto& [value, window] : system.windows) {
        if (!window.unloadedModule.empty() ||
            !ModuleContains(dl, reinterpret_cast<void*>(window.proc)))
            continue;
        // The name doubles as the mark, so it must not be empty: an empty one reads as "module
        // still loaded" everywhere else.
        window.unloadedModule = name;
        ++g_unloadedWindows;
        g_entryWork.fetch_add(1, std::memory_order_release);
    }
    auto& classes = system.classes;
    // Classes go at once, unlike windows, so that no new window can be created with a procedure in
    // the unloaded module.
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [&](const WindowClass& cls) {
                                     return ModuleContains(dl, reinterpret_cast<void*>(cls.proc));
                                 }),
                  classes.end());
}

// Removes the calling thread's marked windows. They get no WM_DESTROY, since the code that would
// receive it is gone.
void DestroyWindowsOfUnloadedModules() {
    Guard guard(Lock());
    auto& system = Windowing();
    const DWORD self = GetCurrentThreadId();
    // Handles are collected first because EraseWindow changes the map, which must not happen while
    // it is being iterated.
    std::vector<HWND> gone;
    for (const auto& [value, window] : system.windows)
        if (!window.unloadedModule.empty() && window.threadId == self) gone.push_back(window.hwnd);
    for (HWND hwnd : gone) {
        const Window& window = *FindWindowRecord(hwnd);
        char line[512];
        // The text is built before EraseWindow, which ends the life of the record it reads. A
        // longer line is cut to 511 characters.
        std::snprintf(line, sizeof line,
                      "vxplatform: window 0x%llX (class %s) destroyed: its window procedure lay "
                      "in %s, which was unloaded\r\n",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)),
                      ToUtf8(window.className).c_str(), window.unloadedModule.c_str());
        auto& keys = system.hotKeys;
        keys.erase(std::remove_if(keys.begin(), keys.end(),
                                  [&](const HotKey& key) { return key.hwnd == hwnd; }),
                   keys.end());
        EraseWindow(hwnd);
        // Both counts drop together. If they drifted apart, DropWindowSystem would later subtract
        // the wrong number from g_entryWork.
        --g_unloadedWindows;
        g_entryWork.fetch_sub(1, std::memory_order_release);
        AppendConsole(ToUtf16(line));
    }
}

}  // namespace vxsim::detail

using namespace vxsim::detail;

extern "C" {

ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass) {
    VX_RELAY(RegisterClassW, "x wc", lpWndClass);
    DWORD fault = 0;
    // An armed fault comes before the argument check, so it decides the error even for a null
    // class.
    if (TakeFault(vxsim::Fault::RegisterClass, &fault)) {
        SetLastError(fault);
        return 0;
    }
    if (!lpWndClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return RegisterClassRecord(*lpWndClass);
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
    VX_RELAY(UnregisterClassW, "b s h", lpClassName, hInstance);
    if (!lpClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Guard guard(Lock());
    auto& system = Windowing();
    WindowClass* cls = FindClass(lpClassName, hInstance);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A window under destruction still counts, because its record stays until EraseWindow.
    for (const auto& entry : system.windows) {
        if (entry.second.atom == cls->atom) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    // FindClass returned a pointer into this vector, so its distance from data() is the index to
    // erase. Lock() has been held since, so the index still fits.
    system.classes.erase(system.classes.begin() + (cls - system.classes.data()));
    return TRUE;
}

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                            HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    VX_RELAY(CreateWindowExW, "h x s s x cw cw cw cw h h h h", dwExStyle, lpClassName, lpWindowName,
             dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam);
    DWORD fault = 0;
    if (TakeFault(vxsim::Fault::CreateWindow, &fault)) {
        SetLastError(fault);
        return nullptr;
    }
    // The lock is released between making the record and completing it, which is why the window is
    // looked up again below.
    HWND hwnd = CreateWindowRecord(lpClassName, lpWindowName, hWndParent, hInstance);
    if (!hwnd) return nullptr;
    WNDPROC proc = nullptr;
    std::u16string className;
    // Declared outside the locked block so that it lives until the function returns and spans the
    // WM_CREATE call, which is made after this block has released the lock.
    ModuleCall call;
    {
        Guard guard(Lock());
        Window* window = FindWindowRecord(hwnd);
        if (!window) return nullptr;  // the process ended meanwhile
        if (!call.Begin(reinterpret_cast<void*>(window->proc))) {
            // The class's module is being unloaded by another thread.
            EraseWindow(hwnd);
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        proc = window->proc;
        window->style = dwStyle;
        window->exStyle = dwExStyle;
        window->x = X;
        window->y = Y;
        window->width = nWidth;
        window->height = nHeight;
        window->menu = hMenu;
        className = window->className;
    }
    // The fields follow the platform's order, height before width and y before x. The class name
    // comes from the local copy, because the record may be erased while the procedure runs.
    CREATESTRUCTW create{lpParam,
                         hInstance,
                         hMenu,
                         hWndParent,
                         nHeight,
                         nWidth,
                         Y,
                         X,
                         static_cast<LONG>(dwStyle),
                         lpWindowName,
                         className.c_str(),
                         dwExStyle};
    // Only -1 refuses the creation. The window then goes the usual way through DestroyWindow, so
    // its procedure also sees WM_DESTROY.
    if (CallProc(proc, hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

// Works in three steps: mark the window and copy what is needed under the lock, call procedures
// with that lock released, then lock again and erase. The record therefore still exists while
// WM_DESTROY is handled.
BOOL WINAPI DestroyWindow(HWND hWnd) {
    VX_RELAY(DestroyWindow, "b h", hWnd);
    WNDPROC proc = nullptr;
    ModuleCall call;
    std::vector<HWND> children;
    {
        Guard guard(Lock());
        Window* window = FindWindowRecord(hWnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (window->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A procedure that calls DestroyWindow again while handling WM_DESTROY ends here with
        // success, which prevents endless recursion and a second WM_DESTROY.
        if (window->destroying) return TRUE;
        window->destroying = true;
        // The procedure of an unloaded module is not called.
        if (window->unloadedModule.empty() && call.Begin(reinterpret_cast<void*>(window->proc)))
            proc = window->proc;
        for (const auto& entry : Windowing().windows)
            if (entry.second.parent == hWnd) children.push_back(entry.second.hwnd);
    }
    // The window gets WM_DESTROY first, then its children are destroyed.
    if (proc) CallProc(proc, hWnd, WM_DESTROY, 0, 0);
    // Each child goes through the same steps, so grandchildren follow by recursion. A child that
    // the procedure has already destroyed just fails the lookup, and that result is ignored.
    for (HWND child : children) DestroyWindow(child);
    Guard guard(Lock());
    EraseWindow(hWnd);
    return TRUE;
}

// WM_CLOSE destroys the window, so a procedure that wants to stay open must not pass that message
// on. Everything else is answered with 0, which lets WM_CREATE succeed.
LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    VX_RELAY(DefWindowProcW, "x h msg x x", hWnd, Msg, wParam, lParam);
    if (Msg == WM_CLOSE) DestroyWindow(hWnd);
    return 0;
}

// The simulated modules carry no resources: an icon of a module is never
// found (error 1812, as desktop Win32 answers for a module without resources;
// how the terminal answers is not known). The system's own icons (a null
// instance, IDI_APPLICATION to IDI_SHIELD) always load.
HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    VX_RELAY(LoadIconW, "h h s", hInstance, lpIconName);
    const uintptr_t id = reinterpret_cast<uintptr_t>(lpIconName);
    if (hInstance != nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (id < 32512 || id > 32518) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HICON>(kIconBase + (id & 0xFFFF) * 4);
}

HGDIOBJ WINAPI GetStockObject(int i) {
    VX_RELAY(GetStockObject, "h d", i);
    // An index outside 0 to 19 gives null and leaves the last error as it was.
    if (i < 0 || i > 19) return nullptr;
    return reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(i) * 4 + 4);
}

// Finds the newest top-level window first, as the top of the window order.
HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    VX_RELAY(FindWindowW, "h s s", lpClassName, lpWindowName);
    Guard guard(Lock());
    const auto& windows = Windowing().windows;
    // The wanted title is folded once, before the loop; the titles of the windows are folded as
    // they are compared.
    std::u16string folded = lpWindowName ? FoldWindowName(lpWindowName) : u"";
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const Window& window = it->second;
        // Child windows are not searched, and a window stops being found as soon as its
        // destruction begins, although IsWindow still accepts it.
        if (window.parent || window.destroying) continue;
        // A null class or title matches anything, so with both null the newest top-level window is
        // returned.
        if (lpClassName) {
            if (IsAtomName(lpClassName)) {
                if (window.atom != static_cast<ATOM>(reinterpret_cast<uintptr_t>(lpClassName)))
                    continue;
            } else if (FoldWindowName(window.className) != FoldWindowName(lpClassName)) {
                continue;
            }
        }
        if (lpWindowName && FoldWindowName(window.title) != folded) continue;
        return window.hwnd;
    }
    return nullptr;
}

BOOL WINAPI IsWindow(HWND hWnd) {
    VX_RELAY(IsWindow, "b h", hWnd);
    Guard guard(Lock());
    return FindWindowRecord(hWnd) != nullptr;
}

}  // extern "C"
