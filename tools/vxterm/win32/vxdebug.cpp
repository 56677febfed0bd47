// vxdebug: runs a program as a terminal developer's debugger would, and
// watches it as a person at the desktop would. The program (vxterm.exe
// running a scenario) is started under a debug loop; every text the
// program's modules send to the debug console (OutputDebugStringW, the
// library's NKDbgPrintfW) is caught as an OUTPUT_DEBUG_STRING_EVENT and
// printed below the step it belongs to. A watcher thread, running before the
// program has loaded anything, finds the program's message boxes (dialogs of
// class "#32770"), prints each one's type, caption and text, and presses the
// button a person would press. The delivered library needs none of this
// inside it.
//
//   vxdebug.exe [--timeout SECONDS] PROGRAM [ARGUMENT...]
//
// Prints the console lines as "    | LINE" when the program marks the end of
// a step (kStepMark), each box as "[box] TYPE<tab>CAPTION<tab>TEXT", and
// answers the program's exit status. A program still running after the
// time-out (60 s by default), or a box still open 5 s after it was answered,
// ends the run with status 3: a run no one watches must fail, not hang.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/control.h"
#include "win32/debug_mark.h"

namespace {

const DWORD kBoxAnswerTime = 5000;
const int kStatusStuck = 3;

std::mutex g_outMutex;

void Print(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_outMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string Utf8(const std::wstring& text) {
    return vxsim::ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::wstring Widen(const std::string& text, UINT codePage) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), &wide[0], n);
    return wide;
}

// ---- The message boxes -------------------------------------------------------

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The text of another process's window: WM_GETTEXT, which the system
// carries across processes.
std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 1000, &got))
        return std::wstring();
    return std::wstring(text, size_t(got));
}

struct Box {
    HWND window = nullptr;
    UINT type = 0;
    std::wstring caption, text;
    std::set<int> buttons;
};

BOOL CALLBACK AddChild(HWND child, LPARAM param) {
    Box& box = *reinterpret_cast<Box*>(param);
    if (!IsWindowVisible(child)) return TRUE;
    const std::wstring kind = ClassOf(child);
    if (_wcsicmp(kind.c_str(), L"Button") == 0) {
        box.buttons.insert(GetDlgCtrlID(child));
    } else if (_wcsicmp(kind.c_str(), L"Static") == 0 &&
               (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON && box.text.empty()) {
        box.text = TextOf(child);
    }
    return TRUE;
}

// The MB_ button set a box shows, read from its buttons.
UINT ButtonsType(const std::set<int>& buttons) {
    static const struct {
        UINT type;
        std::set<int> ids;
    } kSets[] = {
        {MB_OK, {IDOK}},
        {MB_OKCANCEL, {IDOK, IDCANCEL}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, {IDYES, IDNO}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
    };
    for (const auto& set : kSets) {
        std::set<int> shown = buttons;
        shown.erase(IDHELP);
        if (shown == set.ids) return set.type;
    }
    return 0xFFFFFFFFu;
}

// The button a person presses: the box's default one, or OK.
void Answer(const Box& box) {
    DWORD_PTR reply = 0;
    int id = IDOK;
    if (SendMessageTimeoutW(box.window, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 1000, &reply) &&
        HIWORD(reply) == DC_HASDEFID)
        id = LOWORD(reply);
    if (!box.buttons.count(id) && !box.buttons.empty()) id = *box.buttons.begin();
    const HWND button = GetDlgItem(box.window, id);
    if (button != nullptr) PostMessageW(button, BM_CLICK, 0, 0);
}

struct Watch {
    DWORD pid = 0;
    std::vector<HWND> found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
    Watch& watch = *reinterpret_cast<Watch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == watch.pid && IsWindowVisible(window) && ClassOf(window) == L"#32770")
        watch.found.push_back(window);
    return TRUE;
}

class Watcher {
public:
    void Start(DWORD pid) {
        m_pid = pid;
        m_thread = std::thread([this] { Run(); });
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    // A box that stayed open after it was answered, or "".
    std::string Stuck() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_stuck;
    }

private:
    void Run() {
        struct Seen {
            HWND window;
            DWORD answeredAt;
            std::string shown;  // its caption and text
        };
        std::vector<Seen> seen;
        while (!m_stop) {
            Watch watch;
            watch.pid = m_pid;
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&watch));
            for (HWND window : watch.found) {
                bool known = false;
                for (const Seen& s : seen) {
                    if (s.window != window) continue;
                    known = true;
                    if (GetTickCount() - s.answeredAt > kBoxAnswerTime) {
                        std::lock_guard<std::mutex> guard(m_mutex);
                        if (m_stuck.empty()) m_stuck = s.shown;
                    }
                }
                if (known) continue;
                Box box;
                box.window = window;
                box.caption = TextOf(window);
                EnumChildWindows(window, AddChild, reinterpret_cast<LPARAM>(&box));
                box.type = ButtonsType(box.buttons);
                vxsim::MessageBoxEntry entry;
                entry.type = box.type;
                entry.caption = vxsim::ToUtf16(Utf8(box.caption));
                entry.text = vxsim::ToUtf16(Utf8(box.text));
                Print("[box] " + vxsim::FormatMessageBoxEntry(entry) + "\n");
                Answer(box);
                seen.push_back({window, GetTickCount(),
                                "\"" + Utf8(box.caption) + "\": \"" + Utf8(box.text) + "\""});
            }
            // Boxes that are gone may give their handle to a later one.
            for (size_t i = 0; i < seen.size();)
                if (!IsWindow(seen[i].window))
                    seen.erase(seen.begin() + long(i));
                else
                    ++i;
            Sleep(20);
        }
    }

    DWORD m_pid = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::string m_stuck;
};

// ---- The debug console -------------------------------------------------------

// The console text since the last step mark, in whole lines, without the
// colours the library's diagnostic twin gives its levels (ESC [ ... m).
class Console {
public:
    void Add(const std::wstring& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == L'\x1b' && i + 1 < text.size() && text[i + 1] == L'[') {
                const size_t end = text.find(L'm', i);
                if (end == std::wstring::npos) break;
                i = end;
                continue;
            }
            m_pending += text[i];
        }
    }
    void PrintStep() {
        size_t begin = 0;
        std::string out;
        while (begin < m_pending.size()) {
            size_t end = m_pending.find(L'\n', begin);
            std::wstring line = m_pending.substr(
                begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
            while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n')) line.pop_back();
            if (!line.empty()) out += "    | " + Utf8(line) + "\n";
            if (end == std::wstring::npos) break;
            begin = end + 1;
        }
        m_pending.clear();
        if (!out.empty()) Print(out);
    }

private:
    std::wstring m_pending;
};

// The string of an OUTPUT_DEBUG_STRING_EVENT, from the program's memory: wide
// when the event says so, otherwise 8-bit text in the ANSI code page (what
// OutputDebugStringW turned the text into).
std::wstring DebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
    const size_t unit = info.fUnicode ? 2 : 1;
    std::vector<char> bytes(size_t(info.nDebugStringLength) * unit);
    SIZE_T got = 0;
    if (bytes.empty() ||
        !ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), bytes.size(), &got))
        return std::wstring();
    bytes.resize(got);
    if (info.fUnicode) {
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), got / 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        return text;
    }
    std::string text(bytes.data(), got);
    while (!text.empty() && text.back() == 0) text.pop_back();
    return Widen(text, CP_ACP);
}

std::wstring QuoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

int Usage() {
    std::fprintf(stderr, "usage: vxdebug.exe [--timeout SECONDS] PROGRAM [ARGUMENT...]\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    DWORD timeout = 60000;
    int first = 1;
    if (first < argc && std::wstring(argv[first]) == L"--timeout") {
        if (first + 1 >= argc) return Usage();
        timeout = DWORD(_wtoi(argv[first + 1])) * 1000;
        if (timeout == 0) return Usage();
        first += 2;
    }
    if (first >= argc) return Usage();
    std::wstring command;
    for (int i = first; i < argc; ++i)
        command += (command.empty() ? L"" : L" ") + QuoteArgument(argv[i]);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS,
                        nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "vxdebug: cannot start %s (error %lu)\n", Utf8(argv[first]).c_str(),
                     GetLastError());
        return 2;
    }
    // Watching before the program runs: a library may show its box while it
    // is being loaded, before the program that loads it regains control.
    Watcher watcher;
    watcher.Start(process.dwProcessId);
    Console console;
    DWORD exitCode = 0;
    std::string stuck;
    const DWORD start = GetTickCount();
    for (bool running = true; running;) {
        if (GetTickCount() - start > timeout) {
            stuck = "the program did not finish within " + std::to_string(timeout / 1000) + " s";
            break;
        }
        stuck = watcher.Stuck();
        if (!stuck.empty()) {
            stuck = "a message box stayed unanswered: " + stuck;
            break;
        }
        DEBUG_EVENT event = {};
        if (!WaitForDebugEvent(&event, 100)) continue;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
                break;
            case OUTPUT_DEBUG_STRING_EVENT: {
                const std::wstring text = DebugString(process.hProcess, event.u.DebugString);
                if (text == vxterm::kStepMark)
                    console.PrintStep();
                else
                    console.Add(text);
                break;
            }
            case EXCEPTION_DEBUG_EVENT:
                // The program's own handlers see every exception but the
                // loader's breakpoint.
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                    status = DBG_EXCEPTION_NOT_HANDLED;
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                exitCode = event.u.ExitProcess.dwExitCode;
                running = false;
                break;
            default:
                break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    if (!stuck.empty()) TerminateProcess(process.hProcess, kStatusStuck);
    watcher.Stop();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!stuck.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "vxdebug: %s\n", stuck.c_str());
        return kStatusStuck;
    }
    return int(exitCode);
}
