// The relay trace: which callers are recorded, how a call's arguments and
// result are decoded, and the record kept in memory and in logs/relay.log.
#include "relay.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "logs.h"
#include "platform/windows.h"
#include "terminal.h"

namespace vxsim::detail {

std::atomic<int> g_relayMode{0};
thread_local bool t_relayAgain __attribute__((tls_model("initial-exec"))) = false;

namespace {

// The modules LoadLibraryW loaded, by their link map, under a leaf lock of
// their own: a recorded call may come from code that holds any of the
// platform's locks.
struct RelayModule {
    void* linkMap;
    std::string name;
};
std::mutex& ModulesLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::vector<RelayModule>& ModuleList() {
    static auto* list = new std::vector<RelayModule>;
    return *list;
}
// Files being loaded: host path and name.
std::vector<std::pair<std::string, std::string>>& LoadingList() {
    static auto* list = new std::vector<std::pair<std::string, std::string>>;
    return *list;
}

void* LinkMapOf(const void* address) {
    Dl_info info{};
    void* map = nullptr;
    if (!::dladdr1(address, &info, &map, RTLD_DL_LINKMAP)) return nullptr;
    return map;
}

void* PlatformLinkMap() {
    static void* const map = LinkMapOf(reinterpret_cast<const void*>(&RelayBegin));
    return map;
}

// Which module a return address lies in, found once: dladdr walks every
// loaded object under the host loader's lock, by far the dearest part of a
// recorded call. Slots are keyed by address and hold the answer for the
// module list as it stood (its generation, bumped whenever LoadLibraryW
// loads or frees a module, so that an address a freed module left is looked
// up again); under the modules' lock.
enum class CallerKind : uint8_t { Platform, Module, Other };
struct CallerSlot {
    const void* address = nullptr;
    uint64_t generation = 0;
    CallerKind kind = CallerKind::Other;
    size_t module = 0;  // its place in ModuleList
};
constexpr size_t kCallerSlots = 256;
CallerSlot g_callers[kCallerSlots];
uint64_t g_modulesGeneration = 1;
size_t CallerSlotOf(const void* address) {
    const auto word = reinterpret_cast<uintptr_t>(address);
    return (word ^ (word >> 9)) % kCallerSlots;
}

// The name of the module loaded by LoadLibraryW whose link map this is;
// *place is its place in ModuleList (or kNotListed when it is still being
// loaded).
constexpr size_t kNotListed = static_cast<size_t>(-1);
bool NameOfLinkMap(void* map, std::string* name, size_t* place = nullptr) {
    std::lock_guard<std::mutex> guard(ModulesLock());
    const std::vector<RelayModule>& modules = ModuleList();
    for (size_t i = 0; i < modules.size(); ++i)
        if (modules[i].linkMap == map) {
            *name = modules[i].name;
            if (place) *place = i;
            return true;
        }
    const char* file = static_cast<struct link_map*>(map)->l_name;
    for (const auto& [path, loading] : LoadingList())
        if (file && path == file) {
            *name = loading;
            if (place) *place = kNotListed;
            return true;
        }
    return false;
}

// The calling module's name; false when the call is not recorded.
bool CallerName(void* returnAddress, std::string* name) {
    const size_t at = CallerSlotOf(returnAddress);
    uint64_t generation;
    bool known = false;
    {
        std::lock_guard<std::mutex> guard(ModulesLock());
        generation = g_modulesGeneration;
        const CallerSlot& slot = g_callers[at];
        if (slot.address == returnAddress && slot.generation == generation) {
            if (slot.kind == CallerKind::Platform) return false;
            if (slot.kind == CallerKind::Module) {
                *name = ModuleList()[slot.module].name;
                return true;
            }
            known = true;
        }
    }
    if (!known) {
        void* map = LinkMapOf(returnAddress);
        if (!map) return false;
        CallerSlot slot;
        slot.address = returnAddress;
        slot.generation = generation;
        size_t place = kNotListed;
        bool listed = false;
        if (map == PlatformLinkMap()) {
            slot.kind = CallerKind::Platform;
        } else if (NameOfLinkMap(map, name, &place)) {
            if (place == kNotListed) return true;  // still loading: not kept
            slot.kind = CallerKind::Module;
            slot.module = place;
            listed = true;
        }
        {
            std::lock_guard<std::mutex> guard(ModulesLock());
            if (g_modulesGeneration == generation) g_callers[at] = slot;
        }
        if (slot.kind == CallerKind::Platform) return false;
        if (listed) return true;
    }
    if (g_relayMode.load(std::memory_order_relaxed) != 2) return false;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    const std::u16string& program = Terminal().profile.programPath;
    const size_t slash = program.find_last_of(u"\\/");
    *name = ToUtf8(slash == std::u16string::npos ? program : program.substr(slash + 1));
    return true;
}

thread_local int t_depth = 0;

std::string Hex(uint64_t value) {
    // "0x" and upper-case digits without leading zeros, as printf's %llX.
    char text[18];
    char* at = text + sizeof text;
    do {
        *--at = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value);
    *--at = 'x';
    *--at = '0';
    return std::string(at, static_cast<size_t>(text + sizeof text - at));
}

std::string Handle(uint64_t value) { return value ? Hex(value) : "NULL"; }

std::string Quote(const WCHAR* text) {
    std::string out = "\"";
    std::u16string wide;
    size_t n = 0;
    for (; text[n] && n < 512; ++n) wide.push_back(static_cast<char16_t>(text[n]));
    // Backslashes stand as they are (device paths are full of them); a quote
    // or a control character inside is written \xNN, so a string ends at the
    // next quote.
    for (char c : ToUtf8(wide)) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    if (text[n]) out += "...";
    return out + "\"";
}

std::string WideText(uint64_t value) {
    if (!value) return "NULL";
    if (value < 0x10000) return "#" + std::to_string(value);
    return Quote(reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(value)));
}

struct Name {
    uint64_t value;
    const char* name;
};

// value as the name it equals, or else as the names of its bits and the
// hexadecimal rest; "0" when no name covers zero.
std::string Flags(uint64_t value, std::initializer_list<Name> exact,
                  std::initializer_list<Name> bits) {
    for (const Name& n : exact)
        if (n.value == value) return n.name;
    std::string out;
    uint64_t rest = value;
    for (const Name& n : bits)
        if (n.value && (rest & n.value) == n.value) {
            out += (out.empty() ? "" : "|") + std::string(n.name);
            rest &= ~n.value;
        }
    if (rest || out.empty()) out += (out.empty() ? "" : "|") + Hex(rest);
    return out;
}

std::string Message(uint64_t value) {
    static const Name names[] = {
        {WM_NULL, "WM_NULL"},     {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"},
        {WM_CLOSE, "WM_CLOSE"},   {WM_QUIT, "WM_QUIT"},     {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},   {WM_CHAR, "WM_CHAR"},     {WM_TIMER, "WM_TIMER"},
        {WM_HOTKEY, "WM_HOTKEY"},
    };
    for (const Name& n : names)
        if (n.value == value) return n.name;
    if (value >= WM_USER && value < 0x8000) return "WM_USER+" + std::to_string(value - WM_USER);
    return Hex(value);
}

std::string ErrorCode(uint64_t value) {
    const LONG code = static_cast<LONG>(value);
    return std::to_string(code);
}

std::string WindowClass(uint64_t value) {
    if (!value) return "NULL";
    const WNDCLASSW& wc = *reinterpret_cast<const WNDCLASSW*>(static_cast<uintptr_t>(value));
    return "{style=" + Hex(wc.style) + " proc=" + Handle(RelayWord(wc.lpfnWndProc)) +
           " clsextra=" + std::to_string(wc.cbClsExtra) +
           " wndextra=" + std::to_string(wc.cbWndExtra) +
           " instance=" + Handle(RelayWord(wc.hInstance)) + " icon=" + Handle(RelayWord(wc.hIcon)) +
           " cursor=" + Handle(RelayWord(wc.hCursor)) +
           " background=" + Handle(RelayWord(wc.hbrBackground)) +
           " menu=" + WideText(RelayWord(wc.lpszMenuName)) +
           " class=" + WideText(RelayWord(wc.lpszClassName)) + "}";
}

std::string MessageRecord(uint64_t value) {
    if (!value) return "NULL";
    const MSG& msg = *reinterpret_cast<const MSG*>(static_cast<uintptr_t>(value));
    return "{hwnd=" + Handle(RelayWord(msg.hwnd)) + " " + Message(msg.message) +
           " wParam=" + Hex(msg.wParam) + " lParam=" + Hex(static_cast<uint64_t>(msg.lParam)) + "}";
}

template <typename T>
T Pointed(uint64_t value) {
    T out{};
    std::memcpy(&out, reinterpret_cast<const void*>(static_cast<uintptr_t>(value)), sizeof out);
    return out;
}

// One word decoded by its kind. Kinds of arguments and results:
//   d u x    signed and unsigned decimal, hexadecimal; cw: a window
//            position or size (CW_USEDEFAULT or decimal)
//   h        a handle or pointer (NULL or hexadecimal)
//   b        BOOL (TRUE, FALSE)
//   s        a wide string (NULL, #atom, or quoted)
//   key      a registry key (HKLM, or its path)
//   sam      a registry access mask; regopt: options; rtype: a value type
//   rdisp    REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY
//   gacc share disp fattr seek   CreateFileW's access, share mode,
//            disposition, attributes, SetFilePointer's method
//   msg      a message; mod vk: hot-key modifiers and a key; wc: WNDCLASSW*;
//   m        MSG*; ms: a time-out; wait: a wait's result; pm: PeekMessageW's
//            removal; err: an error code (registry results)
// An argument kind starting with ">" is written by the call: it is decoded
// after the call from what its pointer points at ("->value"); "~" shows the
// value before and after ("5->4").
std::string Decode(std::string_view kind, uint64_t value) {
    if (kind == "d") return std::to_string(static_cast<int64_t>(value));
    if (kind == "cw")
        return static_cast<int>(value) == CW_USEDEFAULT
                   ? "CW_USEDEFAULT"
                   : std::to_string(static_cast<int64_t>(value));
    if (kind == "u") return std::to_string(value);
    if (kind == "x") return Hex(value);
    if (kind == "h") return Handle(value);
    if (kind == "b") return value ? "TRUE" : "FALSE";
    if (kind == "s") return WideText(value);
    if (kind == "key") return RelayKeyName(reinterpret_cast<HKEY>(static_cast<uintptr_t>(value)));
    if (kind == "sam")
        return Flags(
            value,
            {{KEY_ALL_ACCESS, "KEY_ALL_ACCESS"}, {KEY_READ, "KEY_READ"}, {KEY_WRITE, "KEY_WRITE"}},
            {{KEY_QUERY_VALUE, "KEY_QUERY_VALUE"},
             {KEY_SET_VALUE, "KEY_SET_VALUE"},
             {KEY_CREATE_SUB_KEY, "KEY_CREATE_SUB_KEY"},
             {KEY_ENUMERATE_SUB_KEYS, "KEY_ENUMERATE_SUB_KEYS"},
             {KEY_NOTIFY, "KEY_NOTIFY"}});
    if (kind == "regopt") return Flags(value, {{0, "REG_OPTION_NON_VOLATILE"}}, {});
    if (kind == "rtype")
        return Flags(value,
                     {{REG_NONE, "REG_NONE"},
                      {REG_SZ, "REG_SZ"},
                      {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
                      {REG_BINARY, "REG_BINARY"},
                      {REG_DWORD, "REG_DWORD"},
                      {REG_MULTI_SZ, "REG_MULTI_SZ"},
                      {REG_QWORD, "REG_QWORD"}},
                     {});
    if (kind == "rdisp")
        return Flags(value,
                     {{REG_CREATED_NEW_KEY, "REG_CREATED_NEW_KEY"},
                      {REG_OPENED_EXISTING_KEY, "REG_OPENED_EXISTING_KEY"}},
                     {});
    if (kind == "gacc")
        return Flags(value, {{0, "0"}},
                     {{GENERIC_READ, "GENERIC_READ"},
                      {GENERIC_WRITE, "GENERIC_WRITE"},
                      {GENERIC_EXECUTE, "GENERIC_EXECUTE"},
                      {GENERIC_ALL, "GENERIC_ALL"}});
    if (kind == "share")
        return Flags(value, {{0, "0"}},
                     {{FILE_SHARE_READ, "FILE_SHARE_READ"},
                      {FILE_SHARE_WRITE, "FILE_SHARE_WRITE"},
                      {FILE_SHARE_DELETE, "FILE_SHARE_DELETE"}});
    if (kind == "disp")
        return Flags(value,
                     {{CREATE_NEW, "CREATE_NEW"},
                      {CREATE_ALWAYS, "CREATE_ALWAYS"},
                      {OPEN_EXISTING, "OPEN_EXISTING"},
                      {OPEN_ALWAYS, "OPEN_ALWAYS"},
                      {TRUNCATE_EXISTING, "TRUNCATE_EXISTING"}},
                     {});
    if (kind == "fattr")
        return Flags(value, {{0, "0"}, {0xFFFFFFFFu, "INVALID_FILE_ATTRIBUTES"}},
                     {{FILE_ATTRIBUTE_READONLY, "FILE_ATTRIBUTE_READONLY"},
                      {FILE_ATTRIBUTE_HIDDEN, "FILE_ATTRIBUTE_HIDDEN"},
                      {FILE_ATTRIBUTE_SYSTEM, "FILE_ATTRIBUTE_SYSTEM"},
                      {FILE_ATTRIBUTE_DIRECTORY, "FILE_ATTRIBUTE_DIRECTORY"},
                      {FILE_ATTRIBUTE_ARCHIVE, "FILE_ATTRIBUTE_ARCHIVE"},
                      {FILE_ATTRIBUTE_NORMAL, "FILE_ATTRIBUTE_NORMAL"}});
    if (kind == "seek")
        return Flags(
            value,
            {{FILE_BEGIN, "FILE_BEGIN"}, {FILE_CURRENT, "FILE_CURRENT"}, {FILE_END, "FILE_END"}},
            {});
    if (kind == "msg") return Message(value);
    if (kind == "mod")
        return Flags(value, {{0, "0"}},
                     {{MOD_ALT, "MOD_ALT"},
                      {MOD_CONTROL, "MOD_CONTROL"},
                      {MOD_SHIFT, "MOD_SHIFT"},
                      {MOD_WIN, "MOD_WIN"},
                      {MOD_KEYUP, "MOD_KEYUP"}});
    if (kind == "vk") return Hex(value);
    if (kind == "wc") return WindowClass(value);
    if (kind == "m") return MessageRecord(value);
    if (kind == "ms") return value == INFINITE ? "INFINITE" : std::to_string(value);
    if (kind == "wait")
        return Flags(value,
                     {{WAIT_OBJECT_0, "WAIT_OBJECT_0"},
                      {WAIT_TIMEOUT, "WAIT_TIMEOUT"},
                      {WAIT_ABANDONED, "WAIT_ABANDONED"},
                      {WAIT_FAILED, "WAIT_FAILED"}},
                     {});
    if (kind == "pm")
        return Flags(value, {{PM_NOREMOVE, "PM_NOREMOVE"}, {PM_REMOVE, "PM_REMOVE"}}, {});
    if (kind == "err") return ErrorCode(value);
    return Hex(value);
}

// What an output pointer points at after the call, by its kind.
std::string DecodeOutput(std::string_view kind, uint64_t pointer) {
    if (!pointer) return "NULL";
    if (kind == "key" || kind == "h") return Handle(RelayWord(Pointed<void*>(pointer)));
    if (kind == "m") return MessageRecord(pointer);
    if (kind == "s") return WideText(pointer);
    return Decode(kind, Pointed<DWORD>(pointer));
}

// Splits the hook's space-separated kinds into the frame.
void SplitKinds(const char* kinds, RelayFrame* frame) {
    frame->kindCount = 0;
    const char* c = kinds;
    while (*c && frame->kindCount < kRelayKinds) {
        while (*c == ' ') ++c;
        const char* begin = c;
        while (*c && *c != ' ') ++c;
        if (c > begin)
            frame->kinds[frame->kindCount++] =
                std::string_view(begin, static_cast<size_t>(c - begin));
    }
}

// The kind of argument i, or of the result (i = -1).
std::string_view KindOf(const RelayFrame& frame, long i) {
    const size_t at = static_cast<size_t>(i + 1);
    return at < frame.kindCount ? frame.kinds[at] : std::string_view("x");
}

// A platform function the relay calls for itself, past its hook: the hook
// would only find that the platform called it and run it again.
template <typename F>
auto Unrecorded(F call) {
    t_relayAgain = true;
    auto result = call();
    t_relayAgain = false;
    return result;
}

}  // namespace

void RelayModuleLoading(const std::string& loadName, std::u16string_view fileName) {
    std::lock_guard<std::mutex> guard(ModulesLock());
    ++g_modulesGeneration;
    LoadingList().emplace_back(loadName, ToUtf8(fileName));
}

bool LoadedModuleName(const void* address, std::string* fileName) {
    void* map = LinkMapOf(address);
    return map && NameOfLinkMap(map, fileName);
}

void RelayModuleLoaded(void* dl, std::u16string_view fileName) {
    const std::string name = ToUtf8(fileName);
    void* map = dl ? RelayLinkMap(dl) : nullptr;
    std::lock_guard<std::mutex> guard(ModulesLock());
    auto& loading = LoadingList();
    auto it = std::find_if(loading.begin(), loading.end(),
                           [&](const auto& entry) { return entry.second == name; });
    if (it != loading.end()) loading.erase(it);
    if (map) ModuleList().push_back({map, name});
    ++g_modulesGeneration;
}

void* RelayLinkMap(void* dl) {
    void* map = nullptr;
    if (::dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

void RelayModuleUnloaded(void* map) {
    if (!map) return;
    std::lock_guard<std::mutex> guard(ModulesLock());
    auto& list = ModuleList();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const RelayModule& m) { return m.linkMap == map; }),
               list.end());
    ++g_modulesGeneration;
}

namespace {
// SetRelay's or VX_RELAY's mode over the profile's until the terminal stops
// (-1: none).
std::atomic<int> g_relayOverride{-1};
int ModeWord(RelayMode mode) {
    return mode == RelayMode::Off ? 0 : mode == RelayMode::Modules ? 1 : 2;
}
}  // namespace

void PublishRelayMode(RelayMode mode) {
    const int over = g_relayOverride.load(std::memory_order_relaxed);
    g_relayMode.store(over >= 0 ? over : ModeWord(mode), std::memory_order_relaxed);
}

void ResetRelayOverride() {
    const char* env = std::getenv("VX_RELAY");
    const std::string value = env ? env : "";
    g_relayOverride.store(value == "all" ? 2 : value == "yes" ? 1 : -1, std::memory_order_relaxed);
}

bool RelayBegin(void* returnAddress, const char* function, const char* kinds, const uint64_t* args,
                size_t count, RelayFrame* frame) {
    RelayEntry& entry = frame->entry;
    if (!CallerName(returnAddress, &entry.module)) return false;
    const DWORD lastError = Unrecorded([] { return GetLastError(); });
    SplitKinds(kinds, frame);
    entry.function = function;
    entry.thread = Unrecorded([] { return GetCurrentThreadId(); });
    entry.start = Unrecorded([] { return GetTickCount(); });
    entry.depth = t_depth++;
    entry.args.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string_view kind = KindOf(*frame, static_cast<long>(i));
        if (kind[0] == '>')
            entry.args.emplace_back();
        else if (kind[0] == '~')
            entry.args.push_back(args[i] ? Decode(kind.substr(1), Pointed<DWORD>(args[i]))
                                         : "NULL");
        else
            entry.args.push_back(Decode(kind, args[i]));
    }
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        entry.seq = ++Logs().relaySeq;
    }
    Unrecorded([lastError] { return SetLastError(lastError), 0; });
    return true;
}

void RelayEnd(RelayFrame* frame, const uint64_t* args, size_t count, uint64_t result, bool isVoid) {
    const DWORD lastError = Unrecorded([] { return GetLastError(); });
    --t_depth;
    RelayEntry& entry = frame->entry;
    entry.elapsed = Unrecorded([] { return GetTickCount(); }) - entry.start;
    entry.lastError = lastError;
    const std::string_view resultKind = KindOf(*frame, -1);
    // A BOOL function that failed may have left its outputs unwritten (a
    // MSG of an empty queue): they are shown as "->?".
    const bool failed = !isVoid && frame->kindCount > 0 && resultKind == "b" && result == 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string_view kind = KindOf(*frame, static_cast<long>(i));
        if (kind[0] == '>')
            entry.args[i] = failed ? "->?" : "->" + DecodeOutput(kind.substr(1), args[i]);
        else if (kind[0] == '~' && args[i])
            entry.args[i] += "->" + DecodeOutput(kind.substr(1), args[i]);
    }
    entry.result = isVoid ? "void" : Decode(resultKind, result);
    AppendRelay(std::move(entry));
    Unrecorded([lastError] { return SetLastError(lastError), 0; });
}

void AppendRelayLine(const RelayEntry& entry, std::string* out) {
    // Numbers written in place: a recorded call costs little beyond its
    // line's write.
    std::string& line = *out;
    size_t size =
        line.size() + entry.module.size() + entry.function.size() + entry.result.size() + 80;
    for (const std::string& arg : entry.args) size += arg.size() + 2;
    line.reserve(size);
    char number[24];
    const auto put = [&](auto value) {
        const auto end = std::to_chars(number, number + sizeof number, value).ptr;
        line.append(number, static_cast<size_t>(end - number));
    };
    line += '#';
    put(entry.seq);
    line += ' ';
    put(entry.start);
    line += '+';
    put(entry.elapsed);
    line += ' ';
    put(entry.thread);
    line += ' ';
    line += entry.module;
    line += ' ';
    line += entry.function;
    line += '(';
    for (size_t i = 0; i < entry.args.size(); ++i) {
        if (i) line += ", ";
        line += entry.args[i];
    }
    line += ") = ";
    line += entry.result;
    line += " err=";
    put(entry.lastError);
}

}  // namespace vxsim::detail

namespace vxsim {

std::string FormatRelayEntry(const RelayEntry& entry) {
    std::string line;
    detail::AppendRelayLine(entry, &line);
    return line;
}

std::vector<RelayEntry> Relay() {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    std::vector<RelayEntry> list(detail::Logs().relay.begin(), detail::Logs().relay.end());
    std::stable_sort(list.begin(), list.end(),
                     [](const RelayEntry& a, const RelayEntry& b) { return a.seq < b.seq; });
    return list;
}

void ClearRelay() {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    detail::Logs().relay.clear();
    detail::TruncateLog("relay.log");
}

void SetRelay(RelayMode mode) {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    detail::g_relayOverride.store(detail::ModeWord(mode), std::memory_order_relaxed);
    detail::PublishRelayMode(detail::Terminal().profile.relay);
}

}  // namespace vxsim
