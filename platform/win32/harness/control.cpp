// The control interface on Win32, as far as the simulator's scenario runner
// and the engine stand-ins use it: harness code, linked into them and never
// into the delivered library. The terminal image is provisioned into the
// Wine prefix before the process starts (registry, drive, release); here the
// image folder only holds the engine journal and the scanner's view, which
// are files because every module carries its own copy of the harness. The
// library's debug console and message boxes are watched from outside the
// process (the scenario runner's debugger, vxdebug.exe).
#include "platform/control.h"

#include <deque>
#include <mutex>
#include <sstream>

#include "logs.h"
#include "platform/window.h"

namespace vxsim {
namespace {

const wchar_t kJournal[] = L"journal.log";
const wchar_t kView[] = L"view.txt";

std::mutex g_mutex;
bool g_running = false;
std::string g_dir;

// A host path of the simulator's command line ("/tmp/x") is the same folder
// through Wine's drive Z:.
std::wstring WindowsPath(const std::string& path) {
    std::wstring wide;
    for (char16_t c : ToUtf16(path)) wide += c == u'/' ? L'\\' : wchar_t(c);
    if (!path.empty() && path[0] == '/') wide = L"Z:" + wide;
    return wide;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Field(const std::string& line, size_t* pos) {
    size_t tab = line.find('\t', *pos);
    std::string field =
        line.substr(*pos, tab == std::string::npos ? std::string::npos : tab - *pos);
    *pos = tab == std::string::npos ? line.size() : tab + 1;
    return field;
}

Profile LoadEngineProfile() {
    // Only the engine faults and the journal switch matter on Win32.
    Profile profile;
    const std::wstring folder = vxwin::TerminalFolder();
    if (folder.empty()) return profile;
    const std::string text = vxwin::ReadWholeFile(folder + L"\\profile.ini");
    std::string section;
    for (std::string line : Lines(text)) {
        const size_t hash = line.find(';');
        if (hash != std::string::npos) line.erase(hash);
        const size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos) continue;
        line = line.substr(b, line.find_last_not_of(" \t") + 1 - b);
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || section != "engine") continue;
        std::string key = line.substr(0, line.find_last_not_of(" \t", eq - 1) + 1);
        std::string value = line.substr(line.find_first_not_of(" \t", eq + 1) == std::string::npos
                                            ? line.size()
                                            : line.find_first_not_of(" \t", eq + 1));
        if (key == "open_result") profile.engineOpenResult = std::atoi(value.c_str());
        if (key == "record_unfilled") profile.engineRecordUnfilled = value == "yes";
        if (key == "journal") profile.journal = value != "no";
    }
    return profile;
}

// The profile of the image the process started with: it does not change
// while the process runs, so it is read once.
const Profile& StartProfile() {
    static const Profile profile = LoadEngineProfile();
    return profile;
}

// Reads posted by the engines: alive until the module ends. A read message's
// dispatch cannot be observed from here, so the newest ones are kept.
std::deque<std::wstring> g_postedTexts;
const size_t kPostedTextsKept = 4096;

// The hot-key id a press was delivered with, for its release.
struct Held {
    UINT vk;
    WPARAM id;
};
std::vector<Held> g_held;

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    if (text.empty()) return std::string();
    const LPCWSTR wide = reinterpret_cast<LPCWSTR>(text.data());
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::u16string ToUtf16(std::string_view text) {
    if (text.empty()) return std::u16string();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()),
                        reinterpret_cast<LPWSTR>(&out[0]), n);
    return out;
}

bool StartTerminal(const std::string& dir, std::string* error) {
    std::lock_guard<std::mutex> guard(g_mutex);
    const std::wstring folder = WindowsPath(dir);
    if (GetFileAttributesW((folder + L"\\profile.ini").c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (error) *error = "no terminal image at " + dir;
        return false;
    }
    SetEnvironmentVariableW(L"VX_TERMINAL", folder.c_str());
    CreateDirectoryW((folder + L"\\logs").c_str(), nullptr);
    for (const wchar_t* log : {kJournal, kView}) vxwin::ClearLog(log);
    g_dir = dir;
    g_running = true;
    return true;
}

bool StartDefaultTerminal(std::string* error) {
    if (error) *error = "on Windows a run needs a terminal image";
    return false;
}

void StopTerminal() {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_running = false;
}

bool TerminalRunning() { return g_running; }
std::string TerminalDir() { return g_dir; }

Profile CurrentProfile() { return StartProfile(); }

EngineSwitches CurrentEngineSwitches() {
    const Profile& profile = StartProfile();
    EngineSwitches switches;
    switches.openResult = profile.engineOpenResult;
    switches.recordUnfilled = profile.engineRecordUnfilled;
    switches.journal = profile.journal;
    return switches;
}

bool PressKey(UINT vk) {
    // A real key press through the system's input, released at once: desktop
    // Win32 delivers the hot key on the press only.
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = WORD(vk);
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
    // The hot key arrives through the system's server: wait for it to reach
    // this thread's queue, leaving it there for the pump. Only a key no hot
    // key holds waits the whole time, which a loaded machine needs.
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, WM_HOTKEY, WM_HOTKEY, PM_NOREMOVE) &&
            HIWORD(msg.lParam) == vk) {
            std::lock_guard<std::mutex> guard(g_mutex);
            g_held.push_back({vk, msg.wParam});
            return true;
        }
        Sleep(1);
    } while (GetTickCount() - start < 2000);
    return false;
}

bool ReleaseKey(UINT vk) {
    // The release the terminal's keyboard would post for a MOD_KEYUP hot key,
    // to the library's message window, found as any program finds it.
    std::lock_guard<std::mutex> guard(g_mutex);
    for (auto it = g_held.begin(); it != g_held.end(); ++it) {
        if (it->vk != vk) continue;
        const Held held = *it;
        g_held.erase(it);
        const HWND window = FindWindowW(L"__VX_BARCODE_DLL__", nullptr);
        return window != nullptr &&
               PostMessageW(window, WM_HOTKEY, held.id, MAKELPARAM(MOD_KEYUP, vk)) != FALSE;
    }
    return false;
}

void PutInView(const ViewEntry& entry) {
    std::string line;
    switch (entry.kind) {
        case ViewEntry::Kind::RawCode:
            line = "code\t" + std::to_string(entry.rawCode);
            break;
        case ViewEntry::Kind::Symbology:
            line = "sym\t" + entry.symbology;
            break;
        case ViewEntry::Kind::Image:
            line = "image\t" +
                   ToUtf8(reinterpret_cast<const char16_t*>(WindowsPath(entry.imagePath).c_str()));
            break;
    }
    vxwin::AppendLog(kView, line + "\t" + ToUtf8(entry.text) + "\n");
}

void ClearView() { vxwin::ClearLog(kView); }

std::vector<ViewEntry> View() {
    std::vector<ViewEntry> view;
    for (const std::string& line : Lines(vxwin::ReadLog(kView))) {
        size_t pos = 0;
        const std::string kind = Field(line, &pos);
        const std::string head = Field(line, &pos);
        ViewEntry entry;
        entry.text = ToUtf16(line.substr(pos));
        if (kind == "code") {
            entry.kind = ViewEntry::Kind::RawCode;
            entry.rawCode = std::atoll(head.c_str());
        } else if (kind == "sym") {
            entry.kind = ViewEntry::Kind::Symbology;
            entry.symbology = head;
        } else if (kind == "image") {
            entry.kind = ViewEntry::Kind::Image;
            entry.imagePath = head;
        } else {
            continue;
        }
        view.push_back(entry);
    }
    return view;
}

BOOL PostTextMessage(HWND hwnd, UINT msg, WPARAM wParam, std::u16string_view text) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_postedTexts.emplace_back(reinterpret_cast<const wchar_t*>(text.data()), text.size());
    if (g_postedTexts.size() > kPostedTextsKept) g_postedTexts.pop_front();
    return PostMessageW(hwnd, msg, wParam, reinterpret_cast<LPARAM>(g_postedTexts.back().c_str()));
}

void JournalCall(const JournalEntry& entry) {
    if (!CurrentEngineSwitches().journal) return;
    JournalEntry timed = entry;
    timed.time = GetTickCount();
    vxwin::AppendLog(kJournal, FormatJournalEntry(timed) + "\n");
}

}  // namespace vxsim
