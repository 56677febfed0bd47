// The platform's entry (entry.h): the work a thread finds at its next call
// into the platform, and what a call answers while the terminal is stopped.
#include "entry.h"

#include <cstdio>
#include <cstring>

#include "platform/sysinfo.h"
#include "window_state.h"

namespace vxsim::detail {

std::atomic<uint32_t> g_entryWork{0};

namespace {

// Functions that cannot fail on the platform answer as ever after a stop:
// the last error, the thread's identity and the clock.
bool NeverRefused(const char* function) {
    for (const char* name :
         {"GetLastError", "SetLastError", "GetCurrentThreadId", "GetTickCount", "Sleep"})
        if (std::strcmp(function, name) == 0) return true;
    return false;
}

// The entry's own calls into the platform (destroying windows asks for the
// thread's id) do not look for work again.
thread_local bool t_entering = false;

// The stop said once, at the first call it refuses.
std::atomic<bool> g_refusalSaid{false};

}  // namespace

bool EnterWithWork(const char* function) {
    if (std::strcmp(function, "GetLastError") == 0 || std::strcmp(function, "SetLastError") == 0)
        return false;
    if (t_entering) return false;
    t_entering = true;
    const uint32_t work = g_entryWork.load(std::memory_order_acquire);
    if (work & ~kEntryStopped) DestroyWindowsOfUnloadedModules();
    t_entering = false;
    return (work & kEntryStopped) && !NeverRefused(function);
}

uint64_t RefusedWord(const char* function) {
    if (!g_refusalSaid.exchange(true))
        std::fprintf(stderr,
                     "vxplatform: %s was called after the terminal stopped: every call fails "
                     "with ERROR_NOT_READY until a terminal starts\n",
                     function);
    SetLastError(ERROR_NOT_READY);
    // The registry's functions answer the error itself; the rest answer their
    // own failure value.
    if (std::strncmp(function, "Reg", 3) == 0) return ERROR_NOT_READY;
    for (const char* allOnes : {"CreateFileW", "SetFilePointer", "GetFileSize",
                                "GetFileAttributesW", "WaitForSingleObject", "GetMessageW"})
        if (std::strcmp(function, allOnes) == 0) return ~uint64_t(0);
    return 0;
}

void MarkTerminalStopped(bool stopped) {
    if (stopped) {
        g_refusalSaid.store(false);
        g_entryWork.fetch_or(kEntryStopped, std::memory_order_release);
    } else {
        g_entryWork.fetch_and(~kEntryStopped, std::memory_order_release);
    }
}

bool TerminalStopped() {
    return (g_entryWork.load(std::memory_order_acquire) & kEntryStopped) != 0;
}

}  // namespace vxsim::detail
