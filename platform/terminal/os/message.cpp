// Message queues, one per thread: PostMessageW, PostThreadMessageW,
// PeekMessageW, GetMessageW, TranslateMessage, DispatchMessageW, SendMessageW,
// and the control interface's PostTextMessage.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <thread>

#include "clock_internal.h"
#include "logs.h"
#include "module_calls.h"
#include "platform/channel.h"
#include "platform/control.h"
#include "platform/sync.h"
#include "platform/sysinfo.h"
#include "platform/window.h"
#include "relay.h"
#include "terminal.h"
#include "window_state.h"

namespace vxsim::detail {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

std::atomic<DWORD> g_nextThreadId{0x100};

// The calling thread's id once it has one, in initial-exec TLS: the
// platform's own calls find it with one load, where the identity below, with
// its guard, costs a call into the loader's TLS lookup at every use.
thread_local DWORD t_threadId __attribute__((tls_model("initial-exec"))) = 0;
// How many GetMessageW or SendMessageW waits of the calling thread are open
// (a window procedure called in one may wait again).
thread_local int t_queueWaits __attribute__((tls_model("initial-exec"))) = 0;

// The calling thread's id, for the platform's calls inside a call that has
// entered the platform already.
DWORD SelfId() {
    const DWORD id = t_threadId;
    return __builtin_expect(id != 0, 1) ? id : GetCurrentThreadId();
}

// A thread's identity; its end answers what was sent to its windows and not
// yet answered (the window's thread can no longer answer).
struct ThreadIdentity {
    DWORD id;
    explicit ThreadIdentity(DWORD assigned) : id(assigned) { t_threadId = assigned; }
    ~ThreadIdentity() {
        LeaveClock();  // it no longer takes part in the clock
        Guard guard(Lock());
        auto& system = Windowing();
        system.endedThreads.insert(id);
        auto queue = system.queues.find(id);
        if (queue == system.queues.end()) return;
        for (auto& sent : queue->second.sent) AnswerSent(*sent, 0);
        queue->second.sent.clear();
    }
};

// Texts taken off a queue stay alive until their message is dispatched; a
// thread that never dispatches them loses the oldest beyond this many.
constexpr size_t kMaxUndispatchedTexts = 256;

bool Matches(const MSG& msg, HWND hwnd, UINT first, UINT last) {
    // (HWND)-1 asks for thread messages only, null for every message.
    if (hwnd == reinterpret_cast<HWND>(-1)) {
        if (msg.hwnd) return false;
    } else if (hwnd && msg.hwnd != hwnd) {
        return false;
    }
    // WM_QUIT is retrieved whatever the range asks for.
    if ((first == 0 && last == 0) || msg.message == WM_QUIT) return true;
    return msg.message >= first && msg.message <= last;
}

// Takes the first matching message of the calling thread's queue; the caller
// holds Lock().
bool TakeMessage(MSG* out, HWND hwnd, UINT first, UINT last, bool remove) {
    auto& queue = Windowing().queues[SelfId()];
    auto it =
        std::find_if(queue.messages.begin(), queue.messages.end(),
                     [&](const QueuedMessage& m) { return Matches(m.msg, hwnd, first, last); });
    if (it == queue.messages.end()) {
        queue.looked = true;
        return false;
    }
    *out = it->msg;
    if (remove) {
        queue.looked = false;
        if (it->text) {
            queue.removedTexts.push_back(std::move(it->text));
            if (queue.removedTexts.size() > kMaxUndispatchedTexts) queue.removedTexts.pop_front();
        }
        // Most messages are taken from the front.
        if (it == queue.messages.begin())
            queue.messages.pop_front();
        else
            queue.messages.erase(it);
    }
    return true;
}

// The text of a message being dispatched, taken from those waiting for
// their dispatch: the dispatch holds it until the procedure has returned, and
// it goes away with the dispatch. The caller holds Lock().
std::shared_ptr<const PostedText> TakeText(LPARAM lParam) {
    auto& queues = Windowing().queues;
    auto queue = queues.find(SelfId());
    if (queue == queues.end()) return nullptr;
    // Most often the message was the last one taken.
    auto& texts = queue->second.removedTexts;
    for (auto it = texts.end(); it != texts.begin();) {
        --it;
        if (reinterpret_cast<LPARAM>((*it)->c_str()) != lParam) continue;
        std::shared_ptr<const PostedText> text = std::move(*it);
        if (it + 1 == texts.end())
            texts.pop_back();
        else
            texts.erase(it);
        return text;
    }
    return nullptr;
}

// The scanner driver's read message (WM_USER + 100): every one dispatched
// to a window is logged in logs/reads.log (channel.h), unless the profile
// turns the engine journal off (benchmarks); the caller holds Lock().
constexpr UINT kReadMessage = WM_USER + 100;

// Appends text as UTF-8, with the channel's escapes when asked: ASCII in
// place, whatever follows the first other character by way of the
// conversions (the escaped characters are ASCII, and no byte of a longer
// UTF-8 sequence is one of them).
void AppendUtf8(std::u16string_view text, bool escaped, std::string* line) {
    size_t i = 0;
    for (; i < text.size() && text[i] < 0x80; ++i) {
        const char c = static_cast<char>(text[i]);
        if (escaped && (c == '\\' || c == '\n' || c == '\r' || c == '\t')) {
            *line += '\\';
            *line += c == '\\' ? '\\' : c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else {
            *line += c;
        }
    }
    if (i == text.size()) return;
    const std::string rest = ToUtf8(text.substr(i));
    *line += escaped ? EscapeChannelText(rest) : rest;
}

// The text's characters written at *at while they are ASCII (escaped when
// asked), *at moved past them; false at the first other character.
bool PutAscii(std::u16string_view text, bool escaped, char** at) {
    char* p = *at;
    for (const char16_t c : text) {
        if (c >= 0x80) return false;
        if (escaped && (c == u'\\' || c == u'\n' || c == u'\r' || c == u'\t')) {
            p[0] = '\\';
            p[1] = c == u'\\' ? '\\' : c == u'\n' ? 'n' : c == u'\r' ? 'r' : 't';
            p += 2;
        } else {
            *p++ = static_cast<char>(c);
        }
    }
    *at = p;
    return true;
}

void LogRead(const MSG& msg, const Window* window, const PostedText* posted) {
    if (!HeldTerminal().profile.journal) return;
    const std::u16string_view text = posted ? posted->view() : std::u16string_view();
    // An ASCII line (the common read) is written in place, on the stack when
    // it fits (a character takes two when escaped, the code at most 20), any
    // other by way of the conversions into a buffer that keeps its storage
    // from read to read. A read's log costs little beyond its write.
    const std::u16string_view className =
        window ? std::u16string_view(window->className) : std::u16string_view(u"-");
    char stack[512];
    if (className.size() + 2 * text.size() + 24 <= sizeof stack) {
        char* p = stack;
        if (PutAscii(className, false, &p)) {
            *p++ = '\t';
            p = std::to_chars(p, p + 20, msg.wParam).ptr;
            *p++ = '\t';
            if (PutAscii(text, true, &p)) {
                *p++ = '\n';
                AppendRead(std::string_view(stack, static_cast<size_t>(p - stack)));
                return;
            }
        }
    }
    static std::string& line = *new std::string;  // reads may outlast static destruction
    line.clear();
    AppendUtf8(className, false, &line);
    char code[24];
    code[0] = '\t';
    char* end = std::to_chars(code + 1, code + sizeof code - 1, msg.wParam).ptr;
    *end++ = '\t';
    line.append(code, static_cast<size_t>(end - code));
    AppendUtf8(text, true, &line);
    line += '\n';
    AppendRead(line);
}

LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        return proc(hwnd, msg, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

// Answers the messages other threads have sent to the calling thread's
// windows, each by the window's procedure on this thread, with the lock
// released during the call. Answers whether there were any.
bool AnswerSentMessages(std::unique_lock<std::recursive_mutex>& lock) {
    const DWORD self = SelfId();
    bool any = false;
    for (;;) {
        auto& sent = Windowing().queues[self].sent;  // found again after every call
        if (sent.empty()) return any;
        std::shared_ptr<SentMessage> message = sent.front();
        sent.pop_front();
        any = true;
        Window* window = FindWindowRecord(message->msg.hwnd);
        WNDPROC proc = window && window->unloadedModule.empty() ? window->proc : nullptr;
        ModuleCall call;
        if (proc && !call.Begin(reinterpret_cast<void*>(proc))) proc = nullptr;
        LRESULT result = 0;
        if (proc) {
            const MSG msg = message->msg;
            lock.unlock();
            result = CallProc(proc, msg.hwnd, msg.message, msg.wParam, msg.lParam);
            lock.lock();
        }
        AnswerSent(*message, result);
    }
}

// Wakes a thread waiting on its queue, under either clock: its wait key for
// the virtual clock, the shared condition for real time; the caller holds
// Lock(). Only the queue's own thread waits for its key, and only in
// GetMessageW or SendMessageW: a thread posting to itself outside those has
// no wait to signal (a thread without an id yet, a key press's say, owns no
// queue, and is not given an id here, under the lock). The condition is
// notified only while a thread waits on it (its waits count themselves under
// the same lock).
void WakeQueue(DWORD threadId) {
    if (threadId != t_threadId || t_queueWaits > 0) Signal(QueueKey(threadId));
    WindowSystem& system = Windowing();
    if (system.queueWaiters > 0) system.posted.notify_all();
}

// Blocks on the queues' condition, counted (WakeQueue); the caller holds the lock.
void WaitForPost(std::unique_lock<std::recursive_mutex>& lock) {
    WindowSystem& system = Windowing();
    ++system.queueWaiters;
    system.posted.wait(lock);
    --system.queueWaiters;
}

// A GetMessageW or SendMessageW wait of the calling thread, from its start
// to its end.
struct QueueWaitScope {
    QueueWaitScope() { ++t_queueWaits; }
    ~QueueWaitScope() { --t_queueWaits; }
    QueueWaitScope(const QueueWaitScope&) = delete;
    QueueWaitScope& operator=(const QueueWaitScope&) = delete;
};

// Posts to the window's thread, or to the calling thread for a null window.
BOOL Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
          std::shared_ptr<const PostedText> text) {
    Guard guard(Lock());
    DWORD thread = SelfId();
    if (hwnd) {
        Window* window = FindWindowRecord(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        thread = window->threadId;
    }
    EnqueueMessage(thread, hwnd, msg, wParam, lParam, std::move(text));
    return TRUE;
}

}  // namespace

PostedText::PostedText(std::u16string_view text) : m_size(text.size()) {
    char16_t* chars = m_inPlace;
    if (text.size() > kInPlace) {
        m_long.reset(new char16_t[text.size() + 1]);
        chars = m_long.get();
    }
    text.copy(chars, text.size());
    chars[text.size()] = u'\0';
}

bool MessagesSettled() {
    for (const auto& entry : Windowing().queues)
        if (!entry.second.messages.empty() || !entry.second.looked) return false;
    return true;
}

void EnqueueMessage(DWORD threadId, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                    std::shared_ptr<const PostedText> text) {
    QueuedMessage queued;
    queued.msg.hwnd = hwnd;
    queued.msg.message = msg;
    queued.msg.wParam = wParam;
    queued.msg.lParam = lParam;
    queued.msg.time = TicksHeld();
    queued.text = std::move(text);
    auto& system = Windowing();
    system.queues[threadId].messages.push_back(std::move(queued));
    WakeQueue(threadId);
}

void AnswerSent(SentMessage& sent, LRESULT result) {
    sent.done = true;
    sent.result = result;
    WakeQueue(sent.sender);
}

}  // namespace vxsim::detail

using namespace vxsim::detail;

extern "C" {

DWORD WINAPI GetCurrentThreadId() {
    VX_RELAY0(GetCurrentThreadId, "u");
    if (__builtin_expect(t_threadId == 0, 0)) {
        thread_local ThreadIdentity identity{g_nextThreadId.fetch_add(4)};
    }
    JoinClock();  // asking who it is counts as a call into the platform
    return t_threadId;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    VX_RELAY(PostMessageW, "b h msg x x", hWnd, Msg, wParam, lParam);
    return Post(hWnd, Msg, wParam, lParam, nullptr);
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    VX_RELAY(PostThreadMessageW, "b u msg x x", idThread, Msg, wParam, lParam);
    Guard guard(Lock());
    // Only threads that exist have a queue: ids are handed out in steps of 4.
    if (idThread < 0x100 || idThread >= g_nextThreadId.load() || (idThread & 3) != 0) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    EnqueueMessage(idThread, nullptr, Msg, wParam, lParam);
    return TRUE;
}

// Messages sent from other threads to the caller's windows are answered
// first. A peek that finds nothing gives up the rest of the time slice: under
// the virtual clock a wait of 1 ms.
BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    VX_RELAY(PeekMessageW, "b >m h msg msg pm", lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax,
             wRemoveMsg);
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool virtualClock;
    {
        std::unique_lock<std::recursive_mutex> lock(Lock());
        AnswerSentMessages(lock);
        if (TakeMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0))
            return TRUE;
        virtualClock = ClockIsVirtualHeld();
    }
    if (virtualClock)
        SleepVirtual(1);
    else
        std::this_thread::yield();
    return FALSE;
}

// Waits until a message arrives, answering sent messages meanwhile; answers
// FALSE for WM_QUIT.
BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    VX_RELAY(GetMessageW, "d >m h msg msg", lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    QueueWaitScope scope;
    ClockWait wait(QueueKey(GetCurrentThreadId()), INFINITE);
    std::unique_lock<std::recursive_mutex> lock(Lock());
    for (;;) {
        AnswerSentMessages(lock);
        if (TakeMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) break;
        wait.Idle();
        WaitForPost(lock);
    }
    return lpMsg->message != WM_QUIT;
}

// Key messages are the only ones translated; the simulated keyboard sends
// none but hot keys, so there is never a character to add.
BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    VX_RELAY(TranslateMessage, "b m", lpMsg);
    return lpMsg && (lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_KEYUP);
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    VX_RELAY(DispatchMessageW, "x m", lpMsg);
    if (!lpMsg) return 0;
    const MSG msg = *lpMsg;
    WNDPROC proc = nullptr;
    ModuleCall call;
    // Declared before the call: the text outlives the procedure's use of it.
    std::shared_ptr<const PostedText> text;
    {
        Guard guard(Lock());
        Window* window = msg.hwnd ? FindWindowRecord(msg.hwnd) : nullptr;
        if (window && window->threadId != SelfId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
        text = TakeText(msg.lParam);
        // A procedure in a module that is unloaded, or being unloaded by
        // another thread, is never called: the message answers 0.
        if (window &&
            (!window->unloadedModule.empty() || !call.Begin(reinterpret_cast<void*>(window->proc))))
            return 0;
        if (window) proc = window->proc;
        if (msg.message == kReadMessage) LogRead(msg, window, text.get());
    }
    LRESULT result = 0;
    if (proc) {
        result = CallProc(proc, msg.hwnd, msg.message, msg.wParam, msg.lParam);
    } else if (msg.hwnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return result;
}

// A window of the calling thread gets the message at once; a window of
// another thread gets it on its own thread, when that thread next looks at
// its queue, while the caller waits for the answer and answers what is sent
// to its own windows meanwhile. A window whose thread has ended answers 0.
LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    VX_RELAY(SendMessageW, "x h msg x x", hWnd, Msg, wParam, lParam);
    const DWORD self = GetCurrentThreadId();
    std::unique_lock<std::recursive_mutex> lock(Lock());
    auto& system = Windowing();
    Window* window = FindWindowRecord(hWnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (window->threadId == self) {
        ModuleCall call;
        if (!window->unloadedModule.empty() || !call.Begin(reinterpret_cast<void*>(window->proc)))
            return 0;
        WNDPROC proc = window->proc;
        lock.unlock();
        return CallProc(proc, hWnd, Msg, wParam, lParam);
    }
    const DWORD owner = window->threadId;
    if (system.endedThreads.count(owner)) return 0;
    auto message = std::make_shared<SentMessage>();
    message->msg.hwnd = hWnd;
    message->msg.message = Msg;
    message->msg.wParam = wParam;
    message->msg.lParam = lParam;
    message->msg.time = GetTickCount();
    message->sender = self;
    system.queues[owner].sent.push_back(message);
    WakeQueue(owner);
    QueueWaitScope scope;
    ClockWait wait(QueueKey(self), INFINITE);
    while (!message->done) {
        if (AnswerSentMessages(lock)) continue;
        wait.Idle();
        WaitForPost(lock);
    }
    return message->result;
}

}  // extern "C"

namespace vxsim {

BOOL PostTextMessage(HWND hwnd, UINT msg, WPARAM wParam, std::u16string_view text) {
    auto copy = std::make_shared<const detail::PostedText>(text);
    LPARAM lParam = reinterpret_cast<LPARAM>(copy->c_str());
    return detail::Post(hwnd, msg, wParam, lParam, std::move(copy));
}

}  // namespace vxsim
