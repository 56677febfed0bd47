// The entry of every API function of the platform (the relay's hook runs it
// first): the calling thread joins the virtual clock, destroys its windows
// whose procedure lay in a module that was unloaded, and is refused while
// no terminal runs after a stop. The common path costs a thread-local load,
// a relaxed load and two branches that are not taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace vxsim::detail {

// The calling thread's part in the virtual clock (clock.cpp): Unknown until
// its first call into the platform. Initial-exec TLS: the platform is linked
// by the program, not loaded later.
enum class ClockPart : unsigned char { Unknown, TakesPart, Outside, Ended };
extern thread_local ClockPart t_clockPart __attribute__((tls_model("initial-exec")));
// Work that waits for some thread's next entry: kEntryStopped while the
// terminal stands stopped, plus one for each window of an unloaded module
// that its thread has not destroyed yet.
extern std::atomic<uint32_t> g_entryWork;
constexpr uint32_t kEntryStopped = 0x80000000u;

// The first call of a thread into the platform, by function name:
// GetLastError and SetLastError do not count.
void JoinClockAt(const char* function);
// Destroys the thread's windows left by an unloaded module; answers true
// when the call must fail because the terminal was stopped (every function
// but those that cannot fail: GetLastError, SetLastError, GetCurrentThreadId,
// GetTickCount, Sleep).
bool EnterWithWork(const char* function);

inline bool EnterApi(const char* function) {
    if (__builtin_expect(t_clockPart == ClockPart::Unknown, 0)) JoinClockAt(function);
    return __builtin_expect(g_entryWork.load(std::memory_order_relaxed) != 0, 0) &&
           EnterWithWork(function);
}

// StopTerminal marks the terminal stopped, a start clears the mark: while it
// stands, no built-in terminal starts by itself and calls are refused.
void MarkTerminalStopped(bool stopped);
bool TerminalStopped();

// What a refused call answers, as one word (the function's failure value)
// after setting ERROR_NOT_READY as the last error; says once on stderr why.
uint64_t RefusedWord(const char* function);
template <typename R>
R Refused(const char* function) {
    const uint64_t word = RefusedWord(function);
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<uintptr_t>(word));
    else
        return static_cast<R>(word);
}

}  // namespace vxsim::detail

// The first line of an API function that is not recorded by the relay
// (NKDbgPrintfW takes a variable list); the relay's hook includes it.
#define VX_ENTRY(fn, ...)                                    \
    if (__builtin_expect(::vxsim::detail::EnterApi(#fn), 0)) \
    return ::vxsim::detail::Refused<decltype(fn(__VA_ARGS__))>(#fn)
#define VX_ENTRY0(fn)                                        \
    if (__builtin_expect(::vxsim::detail::EnterApi(#fn), 0)) \
    return ::vxsim::detail::Refused<decltype(fn())>(#fn)
