// The relay trace's hook: the first line of every API function. While the
// relay is off it costs one relaxed load and a branch that is never taken.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "entry.h"
#include "platform/control.h"
#include "platform/types.h"

namespace vxsim::detail {

// The profile's relay mode (0 off, 1 the loaded modules' calls, 2 every
// caller's but the platform's own), published with the profile.
extern std::atomic<int> g_relayMode;

// Set just before the relay calls an API function again, so that its hook
// lets it run: initial-exec TLS (the platform is linked by the program, not
// loaded later), read only while the relay is on.
extern thread_local bool t_relayAgain __attribute__((tls_model("initial-exec")));
inline bool RelayTurn() {
    if (!t_relayAgain) return true;
    t_relayAgain = false;
    return false;
}

// The calling thread's last error (GetLastError's, sysinfo.cpp): the relay
// keeps it across its own work by reading and restoring it here, not through
// the functions' hooks. Initial-exec TLS, as t_relayAgain.
extern thread_local DWORD t_lastError __attribute__((tls_model("initial-exec")));

// Text a recorded call builds as it goes: in place for a common call, on
// the heap only past kInPlace characters (a long quoted string, a window
// class). A call's texts are pieces, each after its size (4 bytes).
class RelayText {
public:
    static constexpr size_t kInPlace = 256;
    void Append(const char* text, size_t size) {
        if (__builtin_expect(!spilled_ && size_ + size <= kInPlace, 1)) {
            CopyShort(place_ + size_, text, size);
            size_ += size;
            return;
        }
        AppendLong(text, size);
    }
    void Append(std::string_view text) { Append(text.data(), text.size()); }
    void Append(char c) { Append(&c, 1); }
    // A piece is begun with room for its size and ended by writing it.
    size_t BeginPiece() {
        const size_t at = Size();
        Append("\0\0\0\0", 4);
        return at;
    }
    void EndPiece(size_t at) {
        const auto size = static_cast<uint32_t>(Size() - at - 4);
        std::memcpy((spilled_ ? heap_.data() : place_) + at, &size, 4);
    }
    size_t Size() const { return spilled_ ? heap_.size() : size_; }
    std::string_view View() const {
        return spilled_ ? std::string_view(heap_) : std::string_view(place_, size_);
    }

private:
    // A call's texts come in many short parts (a name, a number, ", "): these
    // are copied in place rather than through a call of memcpy each.
    static void CopyShort(char* to, const char* from, size_t size) {
        if (size > 16) {
            std::memcpy(to, from, size);
        } else if (size >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + size - 4, from + size - 4, 4);
        } else {
            for (size_t i = 0; i < size; ++i) to[i] = from[i];
        }
    }
    // Past the room in place, out of line: every Append stays short.
    [[gnu::noinline, gnu::cold]] void AppendLong(const char* text, size_t size) {
        if (!spilled_) {
            heap_.assign(place_, size_);
            spilled_ = true;
        }
        heap_.append(text, size);
    }
    char place_[kInPlace];
    size_t size_ = 0;
    bool spilled_ = false;
    std::string heap_;
};

// The next piece of a call's texts, taken off its front.
inline std::string_view NextRelayPiece(std::string_view* pieces) {
    uint32_t size = 0;
    std::memcpy(&size, pieces->data(), 4);
    const std::string_view piece = pieces->substr(4, size);
    pieces->remove_prefix(4 + piece.size());
    return piece;
}

// A call being recorded, from its start to its return. Its kinds are split
// once at the start, in place: places and sizes in the hook's literal (a
// few dozen characters), the result's first (an argument past the last kind
// is decoded as "x"), left unset past the count. Its module's
// name is kept for good once it was seen (relay.cpp), its function's name is
// the hook's literal.
constexpr size_t kRelayKinds = 16;
struct RelayFrame {
    const char* kindText = nullptr;
    uint8_t kindAt[kRelayKinds];
    uint8_t kindSize[kRelayKinds];
    size_t kindCount = 0;
    const std::string* module = nullptr;
    const char* function = nullptr;
    uint64_t seq = 0;
    DWORD thread = 0;
    DWORD start = 0;
    int depth = 0;
    bool outputs = false;  // an argument shows what the call wrote ("->")
    RelayText inputs;      // the arguments as decoded before the call, a piece each
};

// A call returning to that address is recorded when it lies in a module
// LoadLibraryW loaded (or, with every caller, anywhere outside the platform);
// the platform's own calls into its API never are, and Begin returns false.
// Kinds name how the result and each argument are decoded: a space-separated
// list, the result's first (relay.cpp lists them). Begin decodes the inputs,
// End the outputs and the result, and keeps the call.
bool RelayBegin(void* returnAddress, const char* function, const char* kinds, const uint64_t* args,
                size_t count, RelayFrame* frame);
void RelayEnd(RelayFrame* frame, const uint64_t* args, size_t count, uint64_t result, bool isVoid);
// The loader tells which modules it loaded and unloaded.
// An unloading module stays recorded until dlclose has run its static
// destruction: the loader takes its link map before and drops it after.
// A library's constructors run inside dlopen, before its handle is known:
// calls from the file being loaded count for its name meanwhile.
// loadName is the name dlopen is given (the file's /proc/self/fd name).
void RelayModuleLoading(const std::string& loadName, std::u16string_view fileName);
void RelayModuleLoaded(void* dl, std::u16string_view fileName);
void* RelayLinkMap(void* dl);
void RelayModuleUnloaded(void* linkMap);
// The file name a module loaded by LoadLibraryW (or being loaded) was
// asked for by, from an address inside it; false for any other code (the
// host's own loader knows these modules only by their /proc names).
bool LoadedModuleName(const void* address, std::string* fileName);
// Sets the mode the hooks read: the profile's, unless SetRelay or the
// environment's VX_RELAY chose another for the running terminal.
void PublishRelayMode(RelayMode mode);
// A starting terminal forgets SetRelay's mode and takes VX_RELAY's, if any.
void ResetRelayOverride();
// FormatRelayEntry's line appended to *line.
void AppendRelayLine(const RelayEntry& entry, std::string* line);
// A registry key as the relay shows it: HKLM, or the open key's path.
std::string RelayKeyName(HKEY key);

// An argument or result as one word: integers widened by their own
// signedness, pointers and handles by address.
template <typename T>
uint64_t RelayWord(T value) {
    if constexpr (std::is_pointer_v<T>)
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    else if constexpr (std::is_signed_v<T>)
        return static_cast<uint64_t>(static_cast<int64_t>(value));
    else
        return static_cast<uint64_t>(value);
}

template <typename T>
struct RelayIdentity {
    using type = T;
};

// Calls the function again (its hook lets it run) alone when the caller is
// not recorded, or between the record's start and end. The API function's
// own path only tail-calls it: kept out of line and cold, it leaves that
// path's frame as it was.
template <typename R, typename... A>
[[gnu::noinline, gnu::cold]] R Relayed(const char* function, const char* kinds, void* returnAddress,
                                       R (*fn)(A...), typename RelayIdentity<A>::type... args) {
    static_assert(sizeof...(A) < kRelayKinds, "a kind for the result and each argument");
    const uint64_t words[sizeof...(A) + 1] = {RelayWord(args)..., 0};
    RelayFrame frame;
    const bool recorded = RelayBegin(returnAddress, function, kinds, words, sizeof...(A), &frame);
    t_relayAgain = true;
    if (!recorded) return fn(args...);
    if constexpr (std::is_void_v<R>) {
        fn(args...);
        RelayEnd(&frame, words, sizeof...(A), 0, true);
    } else {
        R result = fn(args...);
        RelayEnd(&frame, words, sizeof...(A), RelayWord(result), false);
        return result;
    }
}

}  // namespace vxsim::detail

// The hook: VX_RELAY(Function, "result-kind arg-kind ...", arg, ...);
// VX_RELAY0 for a function without arguments. The platform's entry
// (entry.h) runs first. A build for measuring what the relay's hooks cost
// compiles them out (VX_NO_RELAY_HOOKS), keeping the entry: then nothing is
// recorded.
#ifdef VX_NO_RELAY_HOOKS
#define VX_RELAY(fn, kinds, ...) VX_ENTRY(fn, __VA_ARGS__)
#define VX_RELAY0(fn, kinds) VX_ENTRY0(fn)
#else
#define VX_RELAY(fn, kinds, ...)                                                                  \
    VX_ENTRY(fn, __VA_ARGS__);                                                                    \
    if (__builtin_expect(::vxsim::detail::g_relayMode.load(std::memory_order_relaxed) != 0, 0) && \
        ::vxsim::detail::RelayTurn())                                                             \
    return ::vxsim::detail::Relayed(#fn, kinds, __builtin_return_address(0), fn, __VA_ARGS__)

#define VX_RELAY0(fn, kinds)                                                                      \
    VX_ENTRY0(fn);                                                                                \
    if (__builtin_expect(::vxsim::detail::g_relayMode.load(std::memory_order_relaxed) != 0, 0) && \
        ::vxsim::detail::RelayTurn())                                                             \
    return ::vxsim::detail::Relayed(#fn, kinds, __builtin_return_address(0), fn)
#endif
