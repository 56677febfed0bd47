// The simulator's session: terminal start, library loading by the platform's
// loader, the message pump and the read callbacks.
#include "session.h"

#include "platform/control.h"
#ifdef _WIN32
#include <cstdio>

#include "win32/debug_mark.h"
#endif

namespace vxterm {
namespace {

// Drives one simulated terminal and the library loaded on it. The usual path is Start, Load,
// SetCallback and then Pump, while the callbacks copy what they receive into g_reads through Keep.
// The reads and their dropped count belong to the process and not to a Session, because the
// callbacks are plain functions with no pointer to an object. They outlive Unload, and Start
// empties them.
std::deque<Read> g_reads;
uint64_t g_readsDropped = 0;

// Bounds the queue at kReadsKept. Read number 100000, counting from 0, pushes out number 0 and
// raises g_readsDropped to 1, so number n is then found at index n - 1.
void Keep(const Read& read) {
    g_reads.push_back(read);
    if (g_reads.size() > Session::kReadsKept) {
        g_reads.pop_front();
        ++g_readsDropped;
    }
}

void VXBARCODE_CALLBACK PlainCallback(intptr_t lParam) {
    Read read;
    // The text is copied into the Read, so nothing depends on the library's buffer later. A null
    // lParam still counts as a read, with empty text.
    if (lParam) read.text = reinterpret_cast<const char16_t*>(lParam);
    Keep(read);
}

void VXBARCODE_CALLBACK TypedCallback(int32_t nSymbology, intptr_t lParam) {
    Read read;
    read.symbology = nSymbology;
    if (lParam) read.text = reinterpret_cast<const char16_t*>(lParam);
    Keep(read);
}

}  // namespace

std::string StripColours(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = text.find('m', i);
            // A sequence with no closing "m" drops the rest of the text.
            if (end == std::string::npos) break;
            i = end;
            continue;
        }
        out += text[i];
    }
    return out;
}

Session::~Session() {
    // The library is released while its terminal is still running, and only then is the terminal
    // stopped.
    Unload();
    if (vxsim::TerminalRunning()) vxsim::StopTerminal();
}

bool Session::Start(const std::string& dir, std::string* error) {
    // Cleared reads count as dropped, which keeps the running numbers rising across terminals:
    // after three reads the next one is number 3, not 0.
    g_readsDropped += g_reads.size();
    g_reads.clear();
    const bool ok =
        dir.empty() ? vxsim::StartDefaultTerminal(error) : vxsim::StartTerminal(dir, error);
    // The position belongs to the previous terminal's console, so reading starts again from the
    // beginning.
    m_consoleSeen = 0;
    return ok;
}

bool Session::Load(bool diagnostic, std::string* error) {
    const char* name = diagnostic ? "VX_BarcodeWrapper_diag.dll" : "VX_BarcodeWrapper.dll";
    m_module = LoadLibraryW(Wide(vxsim::ToUtf16(name)));
    if (!m_module) {
        *error =
            std::string("cannot load ") + name + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
// Looks up one export and stores it in the field of the same name. The first one missing unloads
// the library and returns from Load, so a failed Load leaves no half-filled table.
#define VXTERM_BIND(fn)                                                 \
    m_exports.fn = reinterpret_cast<decltype(&::fn)>(                   \
        reinterpret_cast<void*>(GetProcAddressW(m_module, TEXT(#fn)))); \
    if (!m_exports.fn) {                                                \
        *error = "the library lacks the export " #fn;                   \
        Unload();                                                       \
        return false;                                                   \
    }
    VXTERM_EXPORTS(VXTERM_BIND)
#undef VXTERM_BIND
    return true;
}

// May be called again, as the destructor does: with no module there is nothing to free. Clearing
// the exports leaves null pointers and not addresses inside a freed library.
void Session::Unload() {
    if (m_module) FreeLibrary(m_module);
    m_module = nullptr;
    m_exports = Exports();
}

// Needs a successful Load first, since the export pointers are null until then. The answer is the
// library's own.
int Session::SetCallback(bool typed) {
    return typed ? m_exports.VXBarcodeSetCallbackWithType(&TypedCallback)
                 : m_exports.VXBarcodeSetCallback(&PlainCallback);
}

void Session::Pump(unsigned milliseconds) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        bool any = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            any = true;
        }
        // Sleeps only when the queue was empty, so the loop does not spin while it waits.
        if (!any) Sleep(1);
    } while (GetTickCount() - start < milliseconds);
}

std::vector<std::string> Session::NewConsoleLines() {
#ifdef _WIN32
    // On Windows the library's console is the debugger's (vxdebug.exe), which
    // prints what it caught below the output so far when it sees the mark.
    std::fflush(stdout);
    OutputDebugStringW(kStepMark);
    return {};
#else
    // By the console's running position: the terminal trimming its oldest
    // lines in a long run (or a clear) loses none of the new ones.
    std::vector<std::string> lines;
    const std::string fresh = StripColours(vxsim::ToUtf8(vxsim::ConsoleTextFrom(&m_consoleSeen)));
    size_t begin = 0;
    // Blank lines are left out, and a last piece without a newline is returned too: "a\r\n\nb"
    // gives "a" and "b".
    while (begin < fresh.size()) {
        size_t end = fresh.find('\n', begin);
        std::string line =
            fresh.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return lines;
#endif
}

// Hands out the queue itself. Reads that a caller removes are not added to g_readsDropped, which
// would shift the running numbers.
std::deque<Read>& Session::reads() { return g_reads; }
uint64_t Session::readsDropped() const { return g_readsDropped; }

}  // namespace vxterm
