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
#include <set>
#include <string>
#include <vector>

#include "clock_internal.h"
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
    const std::string* name;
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
std::vector<std::pair<std::string, const std::string*>>& LoadingList() {
    static auto* list = new std::vector<std::pair<std::string, const std::string*>>;
    return *list;
}
// Every name a recorded call was made by, kept for good (a few: the modules
// and the program), so that a call and the calls memory keeps refer to their
// name without a copy of it; under the modules' lock.
const std::string* KeptName(std::string_view name) {
    static auto* names = new std::set<std::string, std::less<>>;
    auto it = names->find(name);
    if (it == names->end()) it = names->emplace(name).first;
    return &*it;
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
    const std::string* name = nullptr;  // the module's
};
constexpr size_t kCallerSlots = 256;
CallerSlot g_callers[kCallerSlots];
// Changed under the modules' lock; read without it by a thread's own cache.
std::atomic<uint64_t> g_modulesGeneration{1};
size_t CallerSlotOf(const void* address) {
    const auto word = reinterpret_cast<uintptr_t>(address);
    return (word ^ (word >> 9)) % kCallerSlots;
}

// The name of the module loaded by LoadLibraryW whose link map this is, or
// null; *listed tells whether it is loaded (else it is still being loaded).
const std::string* NameOfLinkMap(void* map, bool* listed = nullptr) {
    std::lock_guard<std::mutex> guard(ModulesLock());
    for (const RelayModule& module : ModuleList())
        if (module.linkMap == map) {
            if (listed) *listed = true;
            return module.name;
        }
    const char* file = static_cast<struct link_map*>(map)->l_name;
    for (const auto& [path, loading] : LoadingList())
        if (file && path == file) {
            if (listed) *listed = false;
            return loading;
        }
    return nullptr;
}

// The program's name, for every caller's calls: found again only when
// another program runs.
const std::string* ProgramName() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    static auto* path = new std::u16string;
    static const std::string* name = nullptr;
    const std::u16string& program = Terminal().profile.programPath;
    if (!name || *path != program) {
        *path = program;
        const size_t slash = program.find_last_of(u"\\/");
        const std::string utf8 =
            ToUtf8(slash == std::u16string::npos ? program : program.substr(slash + 1));
        std::lock_guard<std::mutex> modules(ModulesLock());
        name = KeptName(utf8);
    }
    return name;
}

// Each thread keeps the answers it had last, for the module list as it
// stood, so that a call from a known place takes no lock: a few slots by
// address, of trivial type (initial-exec TLS, as t_relayAgain).
constexpr size_t kThreadCallerSlots = 8;
thread_local CallerSlot t_callers[kThreadCallerSlots] __attribute__((tls_model("initial-exec")));

// What a caller's slot answers: its module's name, or null when its calls
// are not recorded.
const std::string* Answer(const CallerSlot& slot) {
    if (slot.kind == CallerKind::Module) return slot.name;
    if (slot.kind == CallerKind::Platform) return nullptr;
    if (g_relayMode.load(std::memory_order_relaxed) != 2) return nullptr;
    return ProgramName();
}

// The calling module's name; null when the call is not recorded.
const std::string* CallerName(void* returnAddress) {
    const size_t at = CallerSlotOf(returnAddress);
    CallerSlot& mine = t_callers[at % kThreadCallerSlots];
    uint64_t generation = g_modulesGeneration.load(std::memory_order_acquire);
    if (mine.address == returnAddress && mine.generation == generation) return Answer(mine);
    {
        std::lock_guard<std::mutex> guard(ModulesLock());
        generation = g_modulesGeneration.load(std::memory_order_relaxed);
        const CallerSlot& slot = g_callers[at];
        if (slot.address == returnAddress && slot.generation == generation) mine = slot;
    }
    if (mine.address == returnAddress && mine.generation == generation) return Answer(mine);
    void* map = LinkMapOf(returnAddress);
    if (!map) return nullptr;
    CallerSlot slot;
    slot.address = returnAddress;
    slot.generation = generation;
    bool listed = false;
    if (map == PlatformLinkMap()) {
        slot.kind = CallerKind::Platform;
    } else if (const std::string* name = NameOfLinkMap(map, &listed)) {
        if (!listed) return name;  // still loading: not kept
        slot.kind = CallerKind::Module;
        slot.name = name;
    }
    {
        std::lock_guard<std::mutex> guard(ModulesLock());
        if (g_modulesGeneration.load(std::memory_order_relaxed) == generation) g_callers[at] = slot;
    }
    mine = slot;
    return Answer(slot);
}

thread_local int t_depth __attribute__((tls_model("initial-exec"))) = 0;

// Numbers are written in place, with no string of their own: a recorded
// call costs little beyond its line's write.
template <typename T>
void Number(RelayText* out, T value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out->Append(text, static_cast<size_t>(end - text));
}

void Put(RelayText* out, std::string_view text) { out->Append(text); }

void Hex(RelayText* out, uint64_t value) {
    // "0x" and upper-case digits without leading zeros, as printf's %llX.
    // Two digits a step (an address has a dozen), the leading zero of an
    // odd count dropped.
    char text[18];
    char* at = text + sizeof text;
    do {
        at -= 2;
        at[1] = "0123456789ABCDEF"[value & 15];
        at[0] = "0123456789ABCDEF"[(value >> 4) & 15];
        value >>= 8;
    } while (value);
    if (*at == '0' && at + 1 < text + sizeof text) ++at;
    *--at = 'x';
    *--at = '0';
    out->Append(at, static_cast<size_t>(text + sizeof text - at));
}

void Handle(RelayText* out, uint64_t value) {
    if (value)
        Hex(out, value);
    else
        Put(out, "NULL");
}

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

void WideText(RelayText* out, uint64_t value) {
    if (!value) return Put(out, "NULL");
    if (value < 0x10000) {
        Put(out, "#");
        return Number(out, value);
    }
    Put(out, Quote(reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(value))));
}

struct Name {
    uint64_t value;
    const char* name;
};

// value as the name it equals, or else as the names of its bits and the
// hexadecimal rest; "0" when no name covers zero.
void Flags(RelayText* out, uint64_t value, std::initializer_list<Name> exact,
           std::initializer_list<Name> bits) {
    for (const Name& n : exact)
        if (n.value == value) return Put(out, n.name);
    bool first = true;
    uint64_t rest = value;
    for (const Name& n : bits)
        if (n.value && (rest & n.value) == n.value) {
            if (!first) Put(out, "|");
            Put(out, n.name);
            first = false;
            rest &= ~n.value;
        }
    if (rest || first) {
        if (!first) Put(out, "|");
        Hex(out, rest);
    }
}

void Message(RelayText* out, uint64_t value) {
    static const Name names[] = {
        {WM_NULL, "WM_NULL"},     {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"},
        {WM_CLOSE, "WM_CLOSE"},   {WM_QUIT, "WM_QUIT"},     {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},   {WM_CHAR, "WM_CHAR"},     {WM_TIMER, "WM_TIMER"},
        {WM_HOTKEY, "WM_HOTKEY"},
    };
    for (const Name& n : names)
        if (n.value == value) return Put(out, n.name);
    if (value >= WM_USER && value < 0x8000) {
        Put(out, "WM_USER+");
        return Number(out, value - WM_USER);
    }
    Hex(out, value);
}

void WindowClass(RelayText* out, uint64_t value) {
    if (!value) return Put(out, "NULL");
    const WNDCLASSW& wc = *reinterpret_cast<const WNDCLASSW*>(static_cast<uintptr_t>(value));
    Put(out, "{style=");
    Hex(out, wc.style);
    Put(out, " proc=");
    Handle(out, RelayWord(wc.lpfnWndProc));
    Put(out, " clsextra=");
    Number(out, wc.cbClsExtra);
    Put(out, " wndextra=");
    Number(out, wc.cbWndExtra);
    Put(out, " instance=");
    Handle(out, RelayWord(wc.hInstance));
    Put(out, " icon=");
    Handle(out, RelayWord(wc.hIcon));
    Put(out, " cursor=");
    Handle(out, RelayWord(wc.hCursor));
    Put(out, " background=");
    Handle(out, RelayWord(wc.hbrBackground));
    Put(out, " menu=");
    WideText(out, RelayWord(wc.lpszMenuName));
    Put(out, " class=");
    WideText(out, RelayWord(wc.lpszClassName));
    Put(out, "}");
}

void MessageRecord(RelayText* out, uint64_t value) {
    if (!value) return Put(out, "NULL");
    const MSG& msg = *reinterpret_cast<const MSG*>(static_cast<uintptr_t>(value));
    Put(out, "{hwnd=");
    Handle(out, RelayWord(msg.hwnd));
    Put(out, " ");
    Message(out, msg.message);
    Put(out, " wParam=");
    Hex(out, msg.wParam);
    Put(out, " lParam=");
    Hex(out, static_cast<uint64_t>(msg.lParam));
    Put(out, "}");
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
void Decode(RelayText* out, std::string_view kind, uint64_t value) {
    if (kind == "h") return Handle(out, value);
    if (kind == "b") return Put(out, value ? "TRUE" : "FALSE");
    if (kind == "d") return Number(out, static_cast<int64_t>(value));
    if (kind == "cw")
        return static_cast<int>(value) == CW_USEDEFAULT ? Put(out, "CW_USEDEFAULT")
                                                        : Number(out, static_cast<int64_t>(value));
    if (kind == "u") return Number(out, value);
    if (kind == "x") return Hex(out, value);
    if (kind == "s") return WideText(out, value);
    if (kind == "key")
        return Put(out, RelayKeyName(reinterpret_cast<HKEY>(static_cast<uintptr_t>(value))));
    if (kind == "sam")
        return Flags(
            out, value,
            {{KEY_ALL_ACCESS, "KEY_ALL_ACCESS"}, {KEY_READ, "KEY_READ"}, {KEY_WRITE, "KEY_WRITE"}},
            {{KEY_QUERY_VALUE, "KEY_QUERY_VALUE"},
             {KEY_SET_VALUE, "KEY_SET_VALUE"},
             {KEY_CREATE_SUB_KEY, "KEY_CREATE_SUB_KEY"},
             {KEY_ENUMERATE_SUB_KEYS, "KEY_ENUMERATE_SUB_KEYS"},
             {KEY_NOTIFY, "KEY_NOTIFY"}});
    if (kind == "regopt") return Flags(out, value, {{0, "REG_OPTION_NON_VOLATILE"}}, {});
    if (kind == "rtype")
        return Flags(out, value,
                     {{REG_NONE, "REG_NONE"},
                      {REG_SZ, "REG_SZ"},
                      {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
                      {REG_BINARY, "REG_BINARY"},
                      {REG_DWORD, "REG_DWORD"},
                      {REG_MULTI_SZ, "REG_MULTI_SZ"},
                      {REG_QWORD, "REG_QWORD"}},
                     {});
    if (kind == "rdisp")
        return Flags(out, value,
                     {{REG_CREATED_NEW_KEY, "REG_CREATED_NEW_KEY"},
                      {REG_OPENED_EXISTING_KEY, "REG_OPENED_EXISTING_KEY"}},
                     {});
    if (kind == "gacc")
        return Flags(out, value, {{0, "0"}},
                     {{GENERIC_READ, "GENERIC_READ"},
                      {GENERIC_WRITE, "GENERIC_WRITE"},
                      {GENERIC_EXECUTE, "GENERIC_EXECUTE"},
                      {GENERIC_ALL, "GENERIC_ALL"}});
    if (kind == "share")
        return Flags(out, value, {{0, "0"}},
                     {{FILE_SHARE_READ, "FILE_SHARE_READ"},
                      {FILE_SHARE_WRITE, "FILE_SHARE_WRITE"},
                      {FILE_SHARE_DELETE, "FILE_SHARE_DELETE"}});
    if (kind == "disp")
        return Flags(out, value,
                     {{CREATE_NEW, "CREATE_NEW"},
                      {CREATE_ALWAYS, "CREATE_ALWAYS"},
                      {OPEN_EXISTING, "OPEN_EXISTING"},
                      {OPEN_ALWAYS, "OPEN_ALWAYS"},
                      {TRUNCATE_EXISTING, "TRUNCATE_EXISTING"}},
                     {});
    if (kind == "fattr")
        return Flags(out, value, {{0, "0"}, {0xFFFFFFFFu, "INVALID_FILE_ATTRIBUTES"}},
                     {{FILE_ATTRIBUTE_READONLY, "FILE_ATTRIBUTE_READONLY"},
                      {FILE_ATTRIBUTE_HIDDEN, "FILE_ATTRIBUTE_HIDDEN"},
                      {FILE_ATTRIBUTE_SYSTEM, "FILE_ATTRIBUTE_SYSTEM"},
                      {FILE_ATTRIBUTE_DIRECTORY, "FILE_ATTRIBUTE_DIRECTORY"},
                      {FILE_ATTRIBUTE_ARCHIVE, "FILE_ATTRIBUTE_ARCHIVE"},
                      {FILE_ATTRIBUTE_NORMAL, "FILE_ATTRIBUTE_NORMAL"}});
    if (kind == "seek")
        return Flags(
            out, value,
            {{FILE_BEGIN, "FILE_BEGIN"}, {FILE_CURRENT, "FILE_CURRENT"}, {FILE_END, "FILE_END"}},
            {});
    if (kind == "msg") return Message(out, value);
    if (kind == "mod")
        return Flags(out, value, {{0, "0"}},
                     {{MOD_ALT, "MOD_ALT"},
                      {MOD_CONTROL, "MOD_CONTROL"},
                      {MOD_SHIFT, "MOD_SHIFT"},
                      {MOD_WIN, "MOD_WIN"},
                      {MOD_KEYUP, "MOD_KEYUP"}});
    if (kind == "vk") return Hex(out, value);
    if (kind == "wc") return WindowClass(out, value);
    if (kind == "m") return MessageRecord(out, value);
    if (kind == "ms") return value == INFINITE ? Put(out, "INFINITE") : Number(out, value);
    if (kind == "wait")
        return Flags(out, value,
                     {{WAIT_OBJECT_0, "WAIT_OBJECT_0"},
                      {WAIT_TIMEOUT, "WAIT_TIMEOUT"},
                      {WAIT_ABANDONED, "WAIT_ABANDONED"},
                      {WAIT_FAILED, "WAIT_FAILED"}},
                     {});
    if (kind == "pm")
        return Flags(out, value, {{PM_NOREMOVE, "PM_NOREMOVE"}, {PM_REMOVE, "PM_REMOVE"}}, {});
    if (kind == "err") return Number(out, static_cast<LONG>(value));
    return Hex(out, value);
}

// What an output pointer points at after the call, by its kind.
void DecodeOutput(RelayText* out, std::string_view kind, uint64_t pointer) {
    if (!pointer) return Put(out, "NULL");
    if (kind == "key" || kind == "h") return Handle(out, RelayWord(Pointed<void*>(pointer)));
    if (kind == "m") return MessageRecord(out, pointer);
    if (kind == "s") return WideText(out, pointer);
    return Decode(out, kind, Pointed<DWORD>(pointer));
}

// Splits the hook's space-separated kinds into the frame.
void SplitKinds(const char* kinds, RelayFrame* frame) {
    frame->kindText = kinds;
    frame->kindCount = 0;
    const char* c = kinds;
    while (*c && frame->kindCount < kRelayKinds && c - kinds < 255) {
        while (*c == ' ') ++c;
        const char* begin = c;
        while (*c && *c != ' ') ++c;
        if (c > begin && c - kinds <= 255) {
            frame->kindAt[frame->kindCount] = static_cast<uint8_t>(begin - kinds);
            frame->kindSize[frame->kindCount++] = static_cast<uint8_t>(c - begin);
        }
    }
}

// The kind of argument i, or of the result (i = -1).
std::string_view KindOf(const RelayFrame& frame, long i) {
    const size_t at = static_cast<size_t>(i + 1);
    if (at >= frame.kindCount) return std::string_view("x");
    return std::string_view(frame.kindText + frame.kindAt[at], frame.kindSize[at]);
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

// The calling thread's id, asked once (ids start at 0x100): asking again
// would only find the same, its thread having joined the clock the first
// time.
thread_local DWORD t_threadId __attribute__((tls_model("initial-exec"))) = 0;
DWORD ThreadId() {
    if (!t_threadId) t_threadId = Unrecorded([] { return GetCurrentThreadId(); });
    return t_threadId;
}

}  // namespace

void RelayModuleLoading(const std::string& loadName, std::u16string_view fileName) {
    std::lock_guard<std::mutex> guard(ModulesLock());
    ++g_modulesGeneration;
    LoadingList().emplace_back(loadName, KeptName(ToUtf8(fileName)));
}

bool LoadedModuleName(const void* address, std::string* fileName) {
    void* map = LinkMapOf(address);
    const std::string* name = map ? NameOfLinkMap(map) : nullptr;
    if (name) *fileName = *name;
    return name != nullptr;
}

void RelayModuleLoaded(void* dl, std::u16string_view fileName) {
    const std::string name = ToUtf8(fileName);
    void* map = dl ? RelayLinkMap(dl) : nullptr;
    std::lock_guard<std::mutex> guard(ModulesLock());
    auto& loading = LoadingList();
    auto it = std::find_if(loading.begin(), loading.end(),
                           [&](const auto& entry) { return *entry.second == name; });
    if (it != loading.end()) loading.erase(it);
    if (map) ModuleList().push_back({map, KeptName(name)});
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
    frame->module = CallerName(returnAddress);
    if (!frame->module) return false;
    const DWORD lastError = t_lastError;
    SplitKinds(kinds, frame);
    frame->function = function;
    frame->thread = ThreadId();
    frame->start = RunningTickCount();
    frame->depth = t_depth++;
    RelayText& inputs = frame->inputs;
    for (size_t i = 0; i < count; ++i) {
        const std::string_view kind = KindOf(*frame, static_cast<long>(i));
        const size_t piece = inputs.BeginPiece();
        if (kind[0] == '~') {
            if (args[i])
                Decode(&inputs, kind.substr(1), Pointed<DWORD>(args[i]));
            else
                Put(&inputs, "NULL");
            frame->outputs |= args[i] != 0;
        } else if (kind[0] != '>') {
            Decode(&inputs, kind, args[i]);
        } else {
            frame->outputs = true;
        }
        inputs.EndPiece(piece);
    }
    frame->seq = Logs().relaySeq.Next();
    t_lastError = lastError;
    return true;
}

namespace {

// A number's decimal digits at out (room for 20), answering their end.
[[gnu::noinline]] char* Decimal(char* out, uint64_t value) {
    if (value < 10) {  // a time under the virtual clock, an elapsed time, an error
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    return std::to_chars(out, out + 20, value).ptr;
}

// A line's fields before its arguments, and after them. The numbers are
// put together in place first and appended at once.
void AppendLineHead(uint64_t seq, DWORD start, DWORD elapsed, DWORD thread, std::string_view module,
                    std::string_view function, RelayText* line) {
    char head[4 * 20 + 5];
    char* at = head;
    *at++ = '#';
    at = Decimal(at, seq);
    *at++ = ' ';
    at = Decimal(at, start);
    *at++ = '+';
    at = Decimal(at, elapsed);
    *at++ = ' ';
    at = Decimal(at, thread);
    *at++ = ' ';
    line->Append(head, static_cast<size_t>(at - head));
    line->Append(module);
    line->Append(' ');
    line->Append(function);
    line->Append('(');
}
void AppendLineTail(std::string_view result, DWORD lastError, RelayText* line) {
    Put(line, ") = ");
    line->Append(result);
    char tail[5 + 20] = {' ', 'e', 'r', 'r', '='};
    line->Append(tail, static_cast<size_t>(Decimal(tail + 5, lastError) - tail));
}

}  // namespace

void RelayEnd(RelayFrame* frame, const uint64_t* args, size_t count, uint64_t result, bool isVoid) {
    const DWORD lastError = t_lastError;
    --t_depth;
    const DWORD elapsed = RunningTickCount() - frame->start;
    const std::string_view resultKind = KindOf(*frame, -1);
    // A BOOL function that failed may have left its outputs unwritten (a
    // MSG of an empty queue): they are shown as "->?".
    const bool failed = !isVoid && frame->kindCount > 0 && resultKind == "b" && result == 0;
    // The arguments as they stand after the call and the result, a piece
    // each as memory keeps them: the inputs' pieces as they are when no
    // argument shows what the call wrote, else built anew.
    RelayText rebuilt;
    RelayText& text = frame->outputs ? rebuilt : frame->inputs;
    if (frame->outputs) {
        std::string_view inputs = frame->inputs.View();
        for (size_t i = 0; i < count; ++i) {
            const std::string_view kind = KindOf(*frame, static_cast<long>(i));
            const size_t piece = text.BeginPiece();
            text.Append(NextRelayPiece(&inputs));
            if (kind[0] == '>') {
                Put(&text, failed ? "->?" : "->");
                if (!failed) DecodeOutput(&text, kind.substr(1), args[i]);
            } else if (kind[0] == '~' && args[i]) {
                Put(&text, "->");
                DecodeOutput(&text, kind.substr(1), args[i]);
            }
            text.EndPiece(piece);
        }
    }
    RelayText line;
    AppendLineHead(frame->seq, frame->start, elapsed, frame->thread, *frame->module,
                   frame->function, &line);
    std::string_view shown = text.View();
    for (size_t i = 0; i < count; ++i) {
        if (i) Put(&line, ", ");
        line.Append(NextRelayPiece(&shown));
    }
    const size_t piece = text.BeginPiece();
    if (isVoid)
        Put(&text, "void");
    else
        Decode(&text, resultKind, result);
    text.EndPiece(piece);
    AppendLineTail(text.View().substr(piece + 4), lastError, &line);
    line.Append('\n');
    {
        // The call is kept and its line written under one hold of the lock.
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (RelayRecord* record = Logs().relay.Next(KeptEntries())) {
            record->seq = frame->seq;
            record->module = frame->module;
            record->function = frame->function;
            record->start = frame->start;
            record->elapsed = elapsed;
            record->thread = frame->thread;
            record->lastError = lastError;
            record->depth = frame->depth;
            record->argCount = static_cast<uint32_t>(count);
            record->SetText(text.View());
        }
        WriteRelayLine(line.View());
    }
    t_lastError = lastError;
}

void AppendRelayLine(const RelayEntry& entry, std::string* out) {
    RelayText line;
    AppendLineHead(entry.seq, entry.start, entry.elapsed, entry.thread, entry.module,
                   entry.function, &line);
    for (size_t i = 0; i < entry.args.size(); ++i) {
        if (i) Put(&line, ", ");
        line.Append(entry.args[i]);
    }
    AppendLineTail(entry.result, entry.lastError, &line);
    out->append(line.View());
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
    const detail::RelayRing& kept = detail::Logs().relay;
    std::vector<RelayEntry> list(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const detail::RelayRecord& record = kept[i];
        RelayEntry& entry = list[i];
        entry.seq = record.seq;
        entry.start = record.start;
        entry.elapsed = record.elapsed;
        entry.thread = record.thread;
        entry.depth = record.depth;
        entry.module = *record.module;
        entry.function = record.function;
        std::string_view pieces = record.Text();
        entry.args.reserve(record.argCount);
        for (uint32_t n = 0; n < record.argCount; ++n)
            entry.args.emplace_back(detail::NextRelayPiece(&pieces));
        entry.result = detail::NextRelayPiece(&pieces);
        entry.lastError = record.lastError;
    }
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
