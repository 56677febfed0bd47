// The hot-key service: RegisterHotKey, UnregisterHotKey, and the simulated
// keyboard of the control interface (PressKey, ReleaseKey, HotKeys).
#include <algorithm>
#include <mutex>

#include "platform/control.h"
#include "platform/sysinfo.h"
#include "platform/window.h"
#include "relay.h"
#include "terminal.h"
#include "window_state.h"

namespace vxsim::detail {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

LPARAM HotKeyParam(UINT modifiers, UINT vk) {
    return static_cast<LPARAM>((static_cast<DWORD>(vk & 0xFFFF) << 16) | (modifiers & 0xFFFF));
}

// The press (or, with MOD_KEYUP asked for, the release) goes to the queue of
// the window's thread, or of the registering thread for a null window; the
// service never calls a window procedure itself.
bool PostHotKey(UINT vk, bool release) {
    Guard guard(Lock());
    auto& keys = Windowing().hotKeys;
    auto key = std::find_if(keys.begin(), keys.end(), [&](const HotKey& k) { return k.vk == vk; });
    if (key == keys.end()) return false;
    if (release && !(key->modifiers & MOD_KEYUP)) return false;
    DWORD thread = key->threadId;
    if (key->hwnd) {
        Window* window = FindWindowRecord(key->hwnd);
        if (!window) return false;  // the window is gone: the key goes nowhere
        thread = window->threadId;
    }
    UINT modifiers = key->modifiers & kModifierMask;
    if (release) modifiers |= MOD_KEYUP;
    EnqueueMessage(thread, key->hwnd, WM_HOTKEY, static_cast<WPARAM>(key->id),
                   HotKeyParam(modifiers, vk));
    return true;
}

}  // namespace
}  // namespace vxsim::detail

using namespace vxsim::detail;

extern "C" {

BOOL WINAPI RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk) {
    VX_RELAY(RegisterHotKey, "b h d mod vk", hWnd, id, fsModifiers, vk);
    Guard guard(Lock());
    DWORD thread = GetCurrentThreadId();
    if (hWnd) {
        Window* window = FindWindowRecord(hWnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (window->threadId != thread) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return FALSE;
        }
    }
    auto& keys = Windowing().hotKeys;
    // A key (with its modifiers) belongs to one registration at a time, and a
    // window's identifier names one key.
    for (const HotKey& key : keys) {
        bool sameKey =
            key.vk == vk && (key.modifiers & kModifierMask) == (fsModifiers & kModifierMask);
        bool sameId = key.hwnd == hWnd && key.id == id && (hWnd || key.threadId == thread);
        if (sameKey || sameId) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }
    }
    keys.push_back({hWnd, id, fsModifiers, vk, thread});
    return TRUE;
}

BOOL WINAPI UnregisterHotKey(HWND hWnd, int id) {
    VX_RELAY(UnregisterHotKey, "b h d", hWnd, id);
    Guard guard(Lock());
    DWORD thread = GetCurrentThreadId();
    auto& keys = Windowing().hotKeys;
    auto key = std::find_if(keys.begin(), keys.end(), [&](const HotKey& k) {
        return k.hwnd == hWnd && k.id == id && (hWnd || k.threadId == thread);
    });
    if (key == keys.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    keys.erase(key);
    return TRUE;
}

}  // extern "C"

namespace vxsim {

bool PressKey(UINT vk) { return detail::PostHotKey(vk, false); }

// Answers false for a key registered without MOD_KEYUP: its release posts
// nothing.
bool ReleaseKey(UINT vk) { return detail::PostHotKey(vk, true); }

std::vector<HotKeyInfo> HotKeys() {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    std::vector<HotKeyInfo> list;
    for (const auto& key : detail::Windowing().hotKeys)
        list.push_back({key.hwnd, key.id, key.modifiers, key.vk, key.threadId});
    return list;
}

}  // namespace vxsim
