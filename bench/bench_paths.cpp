// The library's paths against their references: a forwarded export against
// the engine entry called directly (and that entry with the journal on), a
// read through the library's window against the application's own window
// (taking the read as it is, and decoding its symbology as the library
// does), and the open against its pauses.
#include <benchmark/benchmark.h>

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

void Export_ScanStop(benchmark::State& state) {
    Opened opened;
    auto fn = VXBENCH_EXPORT(opened.terminal, VXBarcodeScanStop);
    if (!fn) return state.SkipWithError("no export");
    for (auto _ : state) benchmark::DoNotOptimize(fn());
}
void Export_GetSoundType(benchmark::State& state) {
    Opened opened;
    auto fn = VXBENCH_EXPORT(opened.terminal, VXBarcodeGetSoundType);
    if (!fn) return state.SkipWithError("no export");
    int32_t a = 0, b = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            fn(reinterpret_cast<intptr_t>(&a), reinterpret_cast<intptr_t>(&b)));
}
// The engine entry called directly, with the terminal's journal off (the
// reference for the export) or on: then every call is recorded (in memory
// and in logs/journal.log), and a fixed number of calls keeps the journal's
// size bounded.
void JournalOn(bool on) {
    vxsim::Profile profile = vxsim::CurrentProfile();
    profile.journal = on;
    vxsim::UpdateProfile(profile);
}
void DirectScanStop(benchmark::State& state, bool journal) {
    Opened opened;
    auto fn = opened.Entry<ScanStopFn>("QZImagerScanStop");
    if (!fn) return state.SkipWithError("no engine entry");
    if (journal) JournalOn(true);
    for (auto _ : state) benchmark::DoNotOptimize(fn());
    if (journal) JournalOn(false);
}
void DirectGetSoundType(benchmark::State& state, bool journal) {
    Opened opened;
    auto fn = opened.Entry<GetSoundTypeFn>("QZImagerGetSoundType");
    if (!fn) return state.SkipWithError("no engine entry");
    int32_t a = 0, b = 0;
    if (journal) JournalOn(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            fn(reinterpret_cast<intptr_t>(&a), reinterpret_cast<intptr_t>(&b)));
    if (journal) JournalOn(false);
}
void Direct_ScanStop(benchmark::State& state) { DirectScanStop(state, false); }
void Direct_ScanStop_JournalOn(benchmark::State& state) { DirectScanStop(state, true); }
void Direct_GetSoundType(benchmark::State& state) { DirectGetSoundType(state, false); }
void Direct_GetSoundType_JournalOn(benchmark::State& state) { DirectGetSoundType(state, true); }
BENCHMARK(Export_ScanStop);
BENCHMARK(Direct_ScanStop);
BENCHMARK(Direct_ScanStop_JournalOn)->Iterations(20000);
BENCHMARK(Export_GetSoundType);
BENCHMARK(Direct_GetSoundType);
BENCHMARK(Direct_GetSoundType_JournalOn)->Iterations(20000);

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

void DeliverReads(benchmark::State& state, vxsim::Detection detection, Reader reader) {
    ReadTerminal r = OpenForReads(detection);
    HWND target = reader == Reader::Library ? r.libraryWindow : r.appWindow;
    g_decode = reader == Reader::AppWindowDecoding
                   ? VXBENCH_EXPORT(*r.terminal, VXBarcodeGetSymbologyFromMsgWParam)
                   : nullptr;
    if (!target) return state.SkipWithError("no window");
    // 20 is the code the SE4500 family reads as EAN-13.
    for (auto _ : state) {
        vxsim::PostTextMessage(target, WM_QZSCANNER_READBARCODE, 20, u"5901234123457");
        vxbench::Pump();
    }
    benchmark::DoNotOptimize(g_lastSymbology);
    g_decode = nullptr;
    VXBENCH_EXPORT(*r.terminal, VXBarcodeClose)();
}
void Read_Library_ModuleFile(benchmark::State& s) {
    DeliverReads(s, vxsim::Detection::ModuleFile, Reader::Library);
}
void Read_AppWindow_ModuleFile(benchmark::State& s) {
    DeliverReads(s, vxsim::Detection::ModuleFile, Reader::AppWindow);
}
void Read_AppWindowDecoding_ModuleFile(benchmark::State& s) {
    DeliverReads(s, vxsim::Detection::ModuleFile, Reader::AppWindowDecoding);
}
void Read_Library_Switch(benchmark::State& s) {
    DeliverReads(s, vxsim::Detection::Switch, Reader::Library);
}
void Read_AppWindow_Switch(benchmark::State& s) {
    DeliverReads(s, vxsim::Detection::Switch, Reader::AppWindow);
}
void Read_AppWindowDecoding_Switch(benchmark::State& s) {
    DeliverReads(s, vxsim::Detection::Switch, Reader::AppWindowDecoding);
}
BENCHMARK(Read_Library_ModuleFile);
BENCHMARK(Read_AppWindow_ModuleFile);
BENCHMARK(Read_AppWindowDecoding_ModuleFile);
BENCHMARK(Read_Library_Switch);
BENCHMARK(Read_AppWindow_Switch);
BENCHMARK(Read_AppWindowDecoding_Switch);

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

// The journal pairs show what recording costs; the reads that skip the
// decode show the decode's share (with the switch, detecting the engine
// afresh for every read's symbology).
const bool g_pairs = [] {
    vxbench::AddPair("Export_ScanStop", "Direct_ScanStop", 1.5, "<= 1.5x");
    vxbench::AddPair("Export_GetSoundType", "Direct_GetSoundType", 1.5, "<= 1.5x");
    vxbench::AddPair("Direct_ScanStop_JournalOn", "Direct_ScanStop", 0, "");
    vxbench::AddPair("Direct_GetSoundType_JournalOn", "Direct_GetSoundType", 0, "");
    for (const char* detection : {"_ModuleFile", "_Switch"}) {
        const std::string library = std::string("Read_Library") + detection;
        vxbench::AddPair(library, std::string("Read_AppWindowDecoding") + detection, 1.5,
                         "<= 1.5x (same work)");
        vxbench::AddPair(library, std::string("Read_AppWindow") + detection, 0, "");
    }
    vxbench::AddPair("Open_RealTime", "Open_Minimum", 1.05, "within 5 %");
    return true;
}();

}  // namespace
