// The library's paths against their references: a forwarded export against
// the engine entry called directly (and that entry with the journal on), a
// read through the library's window against the application's own window
// (taking the read as it is, and decoding its symbology as the library
// does), sent to the window and posted and pumped, and the open against its
// pauses; what the relay trace costs, off and recording; and the limits the
// paths are held to: an indirect call into another module, a copy of a
// read's payload, one write(2) of a log line.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "bench_support.h"

namespace {

using vxbench::Terminal;

vxsim::TerminalSetup DefaultSetup() {
    vxsim::TerminalSetup setup;  // WCE 6.0, VX5, SE4500 named by Module.inf
    setup.profile.clock = vxsim::ClockMode::Virtual;
    return setup;
}

// A terminal opened for one forwarding benchmark and ended with it (a
// terminal cannot start while another one's libraries are loaded).
struct Opened {
    Opened() : terminal(DefaultSetup()) {
        if (terminal.ok()) VXBENCH_EXPORT(terminal, VXBarcodeOpen)();
    }
    ~Opened() {
        if (terminal.ok()) VXBENCH_EXPORT(terminal, VXBarcodeClose)();
    }
    template <class F>
    F Entry(const char* name) {
        HMODULE engine = GetModuleHandleW(u"QZ_Barcode2D_SE4500.dll");
        return reinterpret_cast<F>(reinterpret_cast<void*>(Terminal::Lookup(engine, name)));
    }
    Terminal terminal;
};

using ScanStopFn = int (*)();
using GetSoundTypeFn = int (*)(intptr_t, intptr_t);

// The engine entry called directly, with the terminal's journal off: the
// reference for the export, and the base the journal's cost is taken from.
// With the journal on every call is recorded (in memory and in
// logs/journal.log): JournalOn switches it for the paired benchmarks below.
void JournalOn(bool on) {
    vxsim::Profile profile = vxsim::CurrentProfile();
    profile.journal = on;
    vxsim::UpdateProfile(profile);
}
void Direct_ScanStop(benchmark::State& state) {
    Opened opened;
    auto fn = opened.Entry<ScanStopFn>("QZImagerScanStop");
    if (!fn) return state.SkipWithError("no engine entry");
    for (auto _ : state) benchmark::DoNotOptimize(fn());
}
void Direct_GetSoundType(benchmark::State& state) {
    Opened opened;
    auto fn = opened.Entry<GetSoundTypeFn>("QZImagerGetSoundType");
    if (!fn) return state.SkipWithError("no engine entry");
    int32_t a = 0, b = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            fn(reinterpret_cast<intptr_t>(&a), reinterpret_cast<intptr_t>(&b)));
}
BENCHMARK(Direct_ScanStop);
BENCHMARK(Direct_GetSoundType);

// ---- Read delivery ---------------------------------------------------------

int32_t g_lastSymbology;
size_t g_lastLength;
void VXBARCODE_CALLBACK TypedCallback(int32_t nSymbology, intptr_t lParam) {
    g_lastSymbology = nSymbology;
    g_lastLength = vxwcslen(reinterpret_cast<LPCWSTR>(lParam));
}

// The application's own window: it takes the read's text and the engine's
// code, the least an application does with a read; or, doing the library's
// work, decodes the code into the library's symbology id first.
decltype(&VXBarcodeGetSymbologyFromMsgWParam) g_decode;
LRESULT CALLBACK AppWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_QZSCANNER_READBARCODE) {
        g_lastSymbology = static_cast<int32_t>(wParam);
        if (g_decode) g_decode(wParam, &g_lastSymbology);
        g_lastLength = vxwcslen(reinterpret_cast<LPCWSTR>(lParam));
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

HWND LibraryWindow() {
    for (const vxsim::WindowInfo& w : vxsim::Windows())
        if (w.className == u"__VX_BARCODE_DLL__") return w.hwnd;
    return nullptr;
}

struct ReadTerminal {
    std::unique_ptr<Terminal> terminal;
    HWND libraryWindow = nullptr;
    HWND appWindow = nullptr;
};

// A terminal opened with a typed callback, and a window of the application's own.
ReadTerminal OpenForReads(vxsim::Detection detection) {
    ReadTerminal r;
    vxsim::TerminalSetup setup = DefaultSetup();
    setup.detection = detection;
    r.terminal = std::make_unique<Terminal>(setup);
    if (!r.terminal->ok() || VXBENCH_EXPORT(*r.terminal, VXBarcodeOpen)() != 1) return r;
    VXBENCH_EXPORT(*r.terminal, VXBarcodeSetCallbackWithType)(&TypedCallback);
    r.libraryWindow = LibraryWindow();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = AppWndProc;
    wc.lpszClassName = u"vx_bench_app";
    RegisterClassW(&wc);
    r.appWindow = CreateWindowExW(0, u"vx_bench_app", u"bench app", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
    return r;
}

enum class Reader { Library, AppWindow, AppWindowDecoding };
// How a read reaches the window: sent (the window procedure called at once,
// with no queue: the library's own work alone), or posted and pumped (as the
// engine library delivers it: the platform's queue, the read's own
// allocation and a peek that finds nothing).
enum class Delivery { Send, PostAndPump };

const char16_t kReadText[] = u"5901234123457";

void DeliverReads(benchmark::State& state, vxsim::Detection detection, Reader reader,
                  Delivery delivery) {
    ReadTerminal r = OpenForReads(detection);
    HWND target = reader == Reader::Library ? r.libraryWindow : r.appWindow;
    g_decode = reader == Reader::AppWindowDecoding
                   ? VXBENCH_EXPORT(*r.terminal, VXBarcodeGetSymbologyFromMsgWParam)
                   : nullptr;
    if (!target) return state.SkipWithError("no window");
    // 20 is the code the SE4500 family reads as EAN-13.
    if (delivery == Delivery::Send) {
        for (auto _ : state)
            SendMessageW(target, WM_QZSCANNER_READBARCODE, 20, reinterpret_cast<LPARAM>(kReadText));
    } else {
        for (auto _ : state) {
            vxsim::PostTextMessage(target, WM_QZSCANNER_READBARCODE, 20, kReadText);
            vxbench::Pump();
        }
    }
    benchmark::DoNotOptimize(g_lastSymbology);
    g_decode = nullptr;
    VXBENCH_EXPORT(*r.terminal, VXBarcodeClose)();
}

#define VXBENCH_READ(name, detection, reader, delivery)                                   \
    void name(benchmark::State& s) {                                                      \
        DeliverReads(s, vxsim::Detection::detection, Reader::reader, Delivery::delivery); \
    }                                                                                     \
    BENCHMARK(name)
VXBENCH_READ(Read_Send_Library_ModuleFile, ModuleFile, Library, Send);
VXBENCH_READ(Read_Send_AppWindow_ModuleFile, ModuleFile, AppWindow, Send);
VXBENCH_READ(Read_Post_Library_ModuleFile, ModuleFile, Library, PostAndPump);
VXBENCH_READ(Read_Post_AppWindowDecoding_ModuleFile, ModuleFile, AppWindowDecoding, PostAndPump);
VXBENCH_READ(Read_Post_Library_Switch, Switch, Library, PostAndPump);
VXBENCH_READ(Read_Post_AppWindowDecoding_Switch, Switch, AppWindowDecoding, PostAndPump);

// ---- The relay trace -------------------------------------------------------

// An export that calls the platform (GetVersionExW) with the relay off, as
// every run but a traced one has it: the same benchmark in a build with the
// hooks compiled out (scripts/bench.sh) shows what the hooks cost.
void Relay_Off_GetOSVersion(benchmark::State& state) {
    Opened opened;
    auto fn = VXBENCH_EXPORT(opened.terminal, VXBarcodeGetOSVersion);
    if (!fn) return state.SkipWithError("no export");
    int32_t version = 0;
    for (auto _ : state) benchmark::DoNotOptimize(fn(&version));
    // Which build this is: one call with the relay on is recorded only
    // where the hooks are compiled in.
    vxsim::ClearRelay();
    vxsim::SetRelay(vxsim::RelayMode::Modules);
    fn(&version);
    vxsim::SetRelay(vxsim::RelayMode::Off);
    const bool hooks = !vxsim::Relay().empty();
    vxsim::ClearRelay();
    state.counters["hooks"] = hooks ? 1 : 0;
    state.counters["nohooks"] = hooks ? 0 : 1;
}
BENCHMARK(Relay_Off_GetOSVersion);

// ---- Limits ----------------------------------------------------------------

// A copy of a read's payload (its UTF-16 text and terminator): what handing
// a read on can least add to the application's own work.
void Limit_MemcpyPayload(benchmark::State& state) {
    char16_t copy[sizeof kReadText / sizeof kReadText[0]];
    const char16_t* from = kReadText;
    for (auto _ : state) {
        benchmark::DoNotOptimize(from);
        std::memcpy(copy, from, sizeof kReadText);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Limit_MemcpyPayload);

// ---- Paired: a path and what bounds it, block by block --------------------

// The call into a module of nothing (bench/module) the forwarding is held to.
using SameFn = int (*)(int);
struct BenchModule {
    BenchModule() {
        const std::string path = vxbench::ProgramFolder() + "/../lib/libvx_bench_module.so";
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module) same = reinterpret_cast<SameFn>(dlsym(module, "vx_bench_same"));
    }
    ~BenchModule() {
        if (module) dlclose(module);
    }
    void* module = nullptr;
    SameFn same = nullptr;
};

// The export, the engine entry it forwards to and one indirect call into
// another module, block by block (a block is about 40 us).
template <class Exported, class Direct>
void PairForwarding(benchmark::State& state, Exported exported, Direct direct) {
    BenchModule bare;
    if (!bare.same) return state.SkipWithError("no bench module");
    int value = 1;
    vxbench::RunPaired(state, 2048, vxbench::Side("export", exported),
                       vxbench::Side("direct", direct), vxbench::Side("indirect", [&] {
                           benchmark::DoNotOptimize(bare.same);
                           benchmark::DoNotOptimize(value = bare.same(value));
                       }));
}
void Pair_ScanStop(benchmark::State& state) {
    Opened opened;
    auto exported = VXBENCH_EXPORT(opened.terminal, VXBarcodeScanStop);
    auto direct = opened.Entry<ScanStopFn>("QZImagerScanStop");
    if (!exported || !direct) return state.SkipWithError("no export or entry");
    PairForwarding(
        state, [&] { benchmark::DoNotOptimize(exported()); },
        [&] { benchmark::DoNotOptimize(direct()); });
}
void Pair_GetSoundType(benchmark::State& state) {
    Opened opened;
    auto exported = VXBENCH_EXPORT(opened.terminal, VXBarcodeGetSoundType);
    auto direct = opened.Entry<GetSoundTypeFn>("QZImagerGetSoundType");
    if (!exported || !direct) return state.SkipWithError("no export or entry");
    int32_t a = 0, b = 0;
    const intptr_t first = reinterpret_cast<intptr_t>(&a), second = reinterpret_cast<intptr_t>(&b);
    PairForwarding(
        state, [&] { benchmark::DoNotOptimize(exported(first, second)); },
        [&] { benchmark::DoNotOptimize(direct(first, second)); });
}
BENCHMARK(Pair_ScanStop);
BENCHMARK(Pair_GetSoundType);

// One write(2) of a log line to a file kept open for appending, the least a
// log line can cost, as a side beside a path that logs: the file is emptied
// at the logs' cap, as a log is rotated there.
struct LineFile {
    explicit LineFile(const std::string& dir) : cap(vxsim::CurrentProfile().logCap) {
        fd = open((dir + "/line.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    ~LineFile() {
        if (fd >= 0) close(fd);
    }
    void Write() {
        static const char kLine[] =
            "__VX_BARCODE_DLL__\t20\t5901234123457 QZImagerScanStop() = 1\n";
        if (write(fd, kLine, sizeof kLine - 1) > 0) size += sizeof kLine - 1;
    }
    void EmptyAtCap() {
        if (size >= cap && ftruncate(fd, 0) == 0) size = 0;
    }
    uint64_t cap;
    int fd = -1;
    uint64_t size = 0;
};

// The logs' writes switched off, and back on (the storage fault switch of
// a full disk for logs: the lines are built, and their writes fail).
void NoLogWrites() {
    vxsim::SetStorageFault(vxsim::StoragePart::Logs, vxsim::StorageFault::NoSpace);
}
void LogWrites() { vxsim::SetStorageFault(vxsim::StoragePart::Logs, vxsim::StorageFault::None); }

// A path with the journal on (its lines in logs/journal.log or reads.log),
// off, off followed by as many lines' writes of the caller's own as the
// path writes (the same writes made where the path makes them), with its
// lines unwritten, and one line's write in a loop of its own, block by
// block. What the path adds to its base (off) is its own work (unwritten)
// and its lines' writes, which cost more inside the path than in a loop of
// writes alone: a write(2) on this kind of machine leaves the caches and
// branch predictors cold for the code after it. The lines counter is the
// path's lines a call. Blocks are about 100 us; switching the journal saves
// the profile, off the clock, before every block.
template <class Call>
void PairWithLineWrites(benchmark::State& state, const Terminal& terminal, Call call) {
    LineFile file(terminal.dir());
    if (file.fd < 0) return state.SkipWithError("cannot open");
    JournalOn(true);
    size_t lines = terminal.LogLines();
    constexpr int kTrial = 16;
    for (int i = 0; i < kTrial; ++i) call();
    const size_t linesPerCall = (terminal.LogLines() - lines + kTrial / 2) / kTrial;
    lines = terminal.LogLines();
    int64_t calls = 0;
    // Every block starts just after the profile is saved, so that each side
    // finds the file system and the caches alike.
    const auto on = [] { JournalOn(true); };
    const auto off = [] { JournalOn(false); };
    const auto none = [] {};
    vxbench::RunPaired(state, 64,
                       vxbench::SideIn(
                           "on", on,
                           [&] {
                               call();
                               ++calls;
                           },
                           none),
                       vxbench::SideIn("off", off, call, none),
                       vxbench::SideIn(
                           "offwrite", off,
                           [&] {
                               call();
                               for (size_t i = 0; i < linesPerCall; ++i) file.Write();
                               file.EmptyAtCap();
                           },
                           none),
                       vxbench::SideIn(
                           "write", on,
                           [&] {
                               file.Write();
                               file.EmptyAtCap();
                           },
                           none),
                       vxbench::SideIn(
                           "unwritten",
                           [&] {
                               on();
                               NoLogWrites();
                           },
                           call, LogWrites));
    JournalOn(false);
    if (calls > 0) state.counters["lines"] = double(terminal.LogLines() - lines) / double(calls);
}
void Pair_ScanStop_Journal(benchmark::State& state) {
    Opened opened;
    auto fn = opened.Entry<ScanStopFn>("QZImagerScanStop");
    if (!fn) return state.SkipWithError("no engine entry");
    PairWithLineWrites(state, opened.terminal, [&] { benchmark::DoNotOptimize(fn()); });
}
void Pair_GetSoundType_Journal(benchmark::State& state) {
    Opened opened;
    auto fn = opened.Entry<GetSoundTypeFn>("QZImagerGetSoundType");
    if (!fn) return state.SkipWithError("no engine entry");
    int32_t a = 0, b = 0;
    const intptr_t first = reinterpret_cast<intptr_t>(&a), second = reinterpret_cast<intptr_t>(&b);
    PairWithLineWrites(state, opened.terminal,
                       [&] { benchmark::DoNotOptimize(fn(first, second)); });
}
// A read as a normal run takes it, with the journal on (the default): the
// platform logs every read dispatched to a window (logs/reads.log).
void Pair_ReadPost_Journal(benchmark::State& state) {
    ReadTerminal r = OpenForReads(vxsim::Detection::ModuleFile);
    if (!r.libraryWindow) return state.SkipWithError("no window");
    PairWithLineWrites(state, *r.terminal, [&] {
        vxsim::PostTextMessage(r.libraryWindow, WM_QZSCANNER_READBARCODE, 20, kReadText);
        vxbench::Pump();
    });
    VXBENCH_EXPORT(*r.terminal, VXBarcodeClose)();
}
BENCHMARK(Pair_ScanStop_Journal)->Iterations(300);
BENCHMARK(Pair_GetSoundType_Journal)->Iterations(300);
BENCHMARK(Pair_ReadPost_Journal)->Iterations(300);

// The export with the relay off and on (every call the library makes
// recorded, a line each in logs/relay.log), with the relay's lines unwritten
// (the logs' storage fault) and one line's write, block by block: what the
// relay adds to the call is its own work and its lines' writes. The lines
// counter is the lines a recorded export wrote.
void Pair_Relay_GetOSVersion(benchmark::State& state) {
    Opened opened;
    auto fn = VXBENCH_EXPORT(opened.terminal, VXBarcodeGetOSVersion);
    LineFile file(opened.terminal.dir());
    if (!fn || file.fd < 0) return state.SkipWithError("no export or line file");
    int32_t version = 0;
    const auto call = [&] { benchmark::DoNotOptimize(fn(&version)); };
    const auto on = [] { vxsim::SetRelay(vxsim::RelayMode::Modules); };
    const auto off = [] { vxsim::SetRelay(vxsim::RelayMode::Off); };
    const size_t lines = opened.terminal.LogLines();
    int64_t recorded = 0;
    vxbench::RunPaired(state, 64, vxbench::Side("off", call),
                       vxbench::SideIn(
                           "on", on,
                           [&] {
                               call();
                               ++recorded;
                           },
                           off),
                       vxbench::SideIn(
                           "unwritten",
                           [&] {
                               on();
                               NoLogWrites();
                           },
                           call,
                           [&] {
                               LogWrites();
                               off();
                           }),
                       vxbench::Side("write", [&] {
                           file.Write();
                           file.EmptyAtCap();
                       }));
    if (recorded > 0)
        state.counters["lines"] = double(opened.terminal.LogLines() - lines) / double(recorded);
    vxsim::ClearRelay();
}
BENCHMARK(Pair_Relay_GetOSVersion)->Iterations(1000);

// A read sent to the library's window and the same read sent to the
// application's window, which decodes it as the library does, block by
// block, in one terminal.
void PairReadSend(benchmark::State& state, vxsim::Detection detection, int block) {
    ReadTerminal r = OpenForReads(detection);
    g_decode = VXBENCH_EXPORT(*r.terminal, VXBarcodeGetSymbologyFromMsgWParam);
    if (!r.libraryWindow || !r.appWindow || !g_decode) return state.SkipWithError("no window");
    const auto send = [](HWND window) {
        SendMessageW(window, WM_QZSCANNER_READBARCODE, 20, reinterpret_cast<LPARAM>(kReadText));
    };
    vxbench::RunPaired(state, block, vxbench::Side("library", [&] { send(r.libraryWindow); }),
                       vxbench::Side("decoding", [&] { send(r.appWindow); }));
    benchmark::DoNotOptimize(g_lastSymbology);
    g_decode = nullptr;
    VXBENCH_EXPORT(*r.terminal, VXBarcodeClose)();
}
void Pair_ReadSend_ModuleFile(benchmark::State& s) {
    PairReadSend(s, vxsim::Detection::ModuleFile, 1024);
}
void Pair_ReadSend_Switch(benchmark::State& s) { PairReadSend(s, vxsim::Detection::Switch, 8); }
BENCHMARK(Pair_ReadSend_ModuleFile);
BENCHMARK(Pair_ReadSend_Switch);

// ---- Open in real time -----------------------------------------------------

// VXBarcodeOpen with "WaitEvent" signalled and no tray program: its pauses
// add up to 700 ms past the support check, the least it can take.
void Open_RealTime(benchmark::State& state) {
    vxsim::TerminalSetup setup = DefaultSetup();
    setup.profile.clock = vxsim::ClockMode::Real;
    Terminal t(setup);
    auto open = VXBENCH_EXPORT(t, VXBarcodeOpen);
    auto close = VXBENCH_EXPORT(t, VXBarcodeClose);
    if (!open || !close) return state.SkipWithError("no export");
    for (auto _ : state) {
        state.PauseTiming();
        vxsim::SignalWaitEvent();
        state.ResumeTiming();
        if (open() != 1) return state.SkipWithError("open failed");
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
}
void Open_Minimum(benchmark::State& state) {
    vxsim::TerminalSetup setup = DefaultSetup();
    setup.profile.clock = vxsim::ClockMode::Real;
    Terminal t(setup);
    for (auto _ : state) Sleep(700);
}
BENCHMARK(Open_RealTime)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Open_Minimum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Each path beside what bounds it, measured side by side (Pair_*: NAME:SIDE,
// vxbench::RunPaired). An export adds its forwarding to the engine entry: at
// most two bare calls into another module. Logging costs what its lines
// cost: with the journal on, what a call or a read adds to its base (the
// same path with the journal off, measured alone: it costs a few percent of
// the line) is at most 1.5x its lines' writes (it formats them too), and
// what its writes add to the path with its lines unwritten is shown against
// the same writes made in a loop of their own; a call
// the relay records adds at most 2 us to the same call with the relay off,
// measured beside it, and its lines' writes are shown as the journal's are. A read sent to the
// library's window costs what the application's window doing the same decode costs, and the
// library's share beyond it is shown against a copy of the read's payload;
// posted and pumped, the platform's queue takes most of the time, and the
// rows are only shown. Off, the relay's hooks cost next to nothing against a
// build that leaves them out: the two builds run those benchmarks in turn,
// round after round, each repetition loading the library afresh, and each
// side is judged by the least of its repetitions (NAME@hooks:least against
// NAME@nohooks:least, scripts/bench.sh), their medians shown.
// A path with the journal on (pair:on) against the same path with it off:
// measured alone (shown) and beside it (pair:off); what it adds against its
// lines' writes in a loop (judged) and made where it makes them (shown), and
// what those writes add to the path with its lines unwritten (shown).
void AddJournalRows(const std::string& pair, const std::string& alone) {
    using vxbench::Time;
    vxbench::AddPair(pair + ":on", alone, 0, "");
    vxbench::AddPair(pair + ":on", pair + ":off", 0, "");
    vxbench::AddLimit(pair + ":on", pair + ":off", pair + ":write", "lines", 1.5,
                      "adds <= 1.5x its lines' writes", Time::Both);
    vxbench::AddLimitInPlace(pair + ":on", pair + ":off", pair + ":offwrite", 0, "");
    vxbench::AddLimit(pair + ":on", pair + ":unwritten", pair + ":write", "lines", 0, "");
}

const bool g_pairs = [] {
    using vxbench::Time;
    for (const char* entry : {"_ScanStop", "_GetSoundType"}) {
        const std::string pair = std::string("Pair") + entry;
        vxbench::AddPair(pair + ":export", pair + ":direct", 1.5, "<= 1.5x");
        vxbench::AddLimit(pair + ":export", pair + ":direct", pair + ":indirect", "", 2.0,
                          "adds <= 2 calls");
        AddJournalRows(pair + "_Journal", std::string("Direct") + entry);
    }
    for (const char* detection : {"_ModuleFile", "_Switch"}) {
        const std::string pair = std::string("Pair_ReadSend") + detection;
        vxbench::AddPair(pair + ":library", pair + ":decoding", 1.25, "<= 1.25x (same work)");
        vxbench::AddLimit(pair + ":library", pair + ":decoding", "Limit_MemcpyPayload", "", 0, "");
    }
    vxbench::AddPair("Read_Send_Library_ModuleFile", "Read_Send_AppWindow_ModuleFile", 0, "");
    for (const char* detection : {"_ModuleFile", "_Switch"})
        vxbench::AddPair(std::string("Read_Post_Library") + detection,
                         std::string("Read_Post_AppWindowDecoding") + detection, 0, "");
    AddJournalRows("Pair_ReadPost_Journal", "Read_Post_Library_ModuleFile");
    for (const char* path : {"Relay_Off_GetOSVersion", "Read_Send_Library_ModuleFile"}) {
        const std::string hooks = std::string(path) + "@hooks",
                          nohooks = std::string(path) + "@nohooks";
        vxbench::AddPair(hooks + ":least", nohooks + ":least", 1.1, "<= 1.1x (hooks out)");
        vxbench::AddPair(hooks, nohooks, 0, "");
    }
    // The two builds are what their tags say, or the rows above compare
    // a build with itself.
    vxbench::AddCount("Relay_Off_GetOSVersion@hooks", "nohooks", 1, "< 1: hooks in");
    vxbench::AddCount("Relay_Off_GetOSVersion@nohooks", "hooks", 1, "< 1: hooks out");
    vxbench::AddBound("Pair_Relay_GetOSVersion:on", "Pair_Relay_GetOSVersion:off", "lines", 2000,
                      "<= 2 us a relayed call", Time::Both);
    vxbench::AddLimit("Pair_Relay_GetOSVersion:on", "Pair_Relay_GetOSVersion:off",
                      "Pair_Relay_GetOSVersion:write", "lines", 0, "");
    vxbench::AddLimit("Pair_Relay_GetOSVersion:on", "Pair_Relay_GetOSVersion:unwritten",
                      "Pair_Relay_GetOSVersion:write", "lines", 0, "");
    vxbench::AddPair("Open_RealTime", "Open_Minimum", 1.05, "within 5 %");
    return true;
}();

}  // namespace
