// Internal state of the window manager: classes, windows, the message queue
// of every thread and the registered hot keys. Guarded by the terminal's lock;
// window procedures are always called with the lock released.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace vxsim::detail {

struct WindowClass {
    std::u16string name;
    std::u16string folded;  // class names compare case-insensitively
    HINSTANCE instance = nullptr;
    WNDPROC proc = nullptr;
    ATOM atom = 0;
    // The rest of the class as registered, for the control interface's list.
    WNDCLASSW fields{};
    std::u16string menuName;
};

struct Window {
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    std::u16string className;
    ATOM atom = 0;
    std::u16string title;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    DWORD threadId = 0;
    bool destroying = false;
    // The file of the unloaded module its procedure lay in: the platform no
    // longer calls it, and the window's thread destroys it at its next call.
    std::string unloadedModule;
    // As CreateWindowExW was given them, for the control interface's list.
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HMENU menu = nullptr;
};

// A text posted with PostTextMessage, terminated: a read's text (a few
// dozen characters) lies in the allocation of its count of holders.
class PostedText {
public:
    explicit PostedText(std::u16string_view text);
    const char16_t* c_str() const { return m_long ? m_long.get() : m_inPlace; }
    std::u16string_view view() const { return std::u16string_view(c_str(), m_size); }

private:
    static constexpr size_t kInPlace = 63;
    size_t m_size;
    std::unique_ptr<char16_t[]> m_long;
    char16_t m_inPlace[kInPlace + 1];
};

struct QueuedMessage {
    MSG msg{};
    // A text posted with PostTextMessage: lParam points into it.
    std::shared_ptr<const PostedText> text;
};

// A message sent to a window of another thread: it waits in the window
// thread's queue until that thread looks at its queue, and the sender waits
// for the answer.
struct SentMessage {
    MSG msg{};
    DWORD sender = 0;
    bool done = false;
    LRESULT result = 0;
};

struct ThreadQueue {
    std::deque<QueuedMessage> messages;
    std::deque<std::shared_ptr<SentMessage>> sent;  // answered before any posted message
    // Texts of messages taken off the queue and not dispatched yet.
    std::deque<std::shared_ptr<const PostedText>> removedTexts;
    // The thread looked for a message and found none since it last took one:
    // it has handled everything it was sent (the control channel's "idle").
    bool looked = true;
};

struct HotKey {
    HWND hwnd = nullptr;
    int id = 0;
    UINT modifiers = 0;
    UINT vk = 0;
    DWORD threadId = 0;  // the queue a null window posts to
};

struct WindowSystem {
    std::map<uintptr_t, Window> windows;  // by handle value, which is creation order
    std::vector<WindowClass> classes;
    std::map<DWORD, ThreadQueue> queues;
    std::vector<HotKey> hotKeys;
    std::set<DWORD> endedThreads;  // threads whose end the platform has seen
    uintptr_t nextWindow = 0x10010;
    ATOM nextAtom = 0xC000;
    // Notified on a post while a thread waits on it (GetMessageW, SendMessageW),
    // and how many do.
    std::condition_variable_any posted;
    int queueWaiters = 0;
};

// The state; the caller holds Lock().
WindowSystem& Windowing();
// The window of the handle, or null; the caller holds Lock().
Window* FindWindowRecord(HWND hwnd);
// Case-insensitive fold of a class or window name.
std::u16string FoldWindowName(std::u16string_view name);
// True when every queue is empty and its thread has looked for a message
// since it last took one; the caller holds Lock().
bool MessagesSettled();
// Appends a message to a thread's queue; the caller holds Lock().
void EnqueueMessage(DWORD threadId, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                    std::shared_ptr<const PostedText> text = nullptr);
// RegisterClassW and CreateWindowExW without their fault injection, for the
// platform's own programs; the creation sends no WM_CREATE.
ATOM RegisterClassRecord(const WNDCLASSW& wc);
HWND CreateWindowRecord(LPCWSTR className, LPCWSTR title, HWND parent, HINSTANCE instance);
// Answers a sent message (the sender stops waiting); the caller holds Lock().
void AnswerSent(SentMessage& sent, LRESULT result);
// Drops every window, class, queue and hot key (the end of the process);
// messages still waiting to be answered are answered 0.
void DropWindowSystem();
// A module was unloaded (dl, named by its file): its classes are
// unregistered and its windows are left for their threads to destroy.
void WindowsOfUnloadedModule(void* dl, const std::string& name);
// Destroys the calling thread's windows of unloaded modules, without calling
// their procedures, and says so on the debug console (the platform's entry
// calls it while any is left).
void DestroyWindowsOfUnloadedModules();

}  // namespace vxsim::detail
