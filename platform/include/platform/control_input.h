// What the terminal's user does: the keyboard (hot keys), the tray program,
// the "WaitEvent" signal, and the scanner's view that the engines read on
// ScanStart.
//
// Thread-safety: any thread. Presses and releases post WM_HOTKEY to the
// queue of the registering window's thread, whose own message loop
// dispatches them (never called directly). The view is held by the terminal
// (under its lock) until it is cleared or the terminal stops; View answers a
// copy. The text of PostTextMessage is the platform's until the message is
// dispatched or dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace vxsim {

// ---- Keyboard, tray program, WaitEvent ----------------------------------------------

// Posts WM_HOTKEY for a registered key (see RegisterHotKey); a key that is
// not registered does nothing. Answers whether a hot key took it.
VXPLATFORM_API bool PressKey(UINT vk);
VXPLATFORM_API bool ReleaseKey(UINT vk);
// Starts the tray program's window (title by the release) on the calling
// thread, ignoring that many close requests.
VXPLATFORM_API void StartTray(int ignoreClose = 0);
VXPLATFORM_API bool TrayRunning();
VXPLATFORM_API int TrayCloseRequests();
// Signals "WaitEvent", keeping a handle to it open in the terminal.
VXPLATFORM_API void SignalWaitEvent();

// ---- The scanner's view --------------------------------------------------------

struct ViewEntry {
    enum class Kind { RawCode, Symbology, Image };
    Kind kind = Kind::Symbology;
    int64_t rawCode = 0;  // RawCode: the wParam to post, as is
    std::string
        symbology;        // Symbology: a name of the library's numbering ("EAN13"; "_" for a space)
    std::u16string text;  // the read's text (RawCode, Symbology)
    std::string imagePath;  // Image: a host path of a picture
};
VXPLATFORM_API void PutInView(const ViewEntry& entry);
VXPLATFORM_API void ClearView();
VXPLATFORM_API std::vector<ViewEntry> View();

// Posts a message whose lParam is the address of a copy of text; the copy
// lives until the message has been dispatched (or dropped).
VXPLATFORM_API BOOL PostTextMessage(HWND hwnd, UINT msg, WPARAM wParam, std::u16string_view text);

}  // namespace vxsim
