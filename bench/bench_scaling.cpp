// Costs that grow with the registry: scan-key Set and Get among foreign
// sub-keys, and a key press with a code-page option, against the hive's own
// write of the same size (the hive is written back after every change).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench_support.h"

namespace {

using vxbench::Terminal;

// count keys below parent, each holding a REG_DWORD "Flag" of 1, as
// REGEDIT4 text.
std::string Keys(const std::string& parent, int count, const char* prefix) {
    std::string text = "\r\n[HKEY_LOCAL_MACHINE\\" + parent + "]\r\n";
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%s%05d", prefix, i);
        text +=
            "\r\n[HKEY_LOCAL_MACHINE\\" + parent + "\\" + name + "]\r\n\"Flag\"=dword:00000001\r\n";
    }
    return text;
}

std::unique_ptr<Terminal> TerminalWithKeys(const std::string& parent, int count,
                                           const char* prefix) {
    vxsim::TerminalSetup setup;
    setup.profile.clock = vxsim::ClockMode::Virtual;
    return std::make_unique<Terminal>(setup, Keys(parent, count, prefix));
}

// The reference: one value written into a hive of that size.
void Hive_Write(benchmark::State& state) {
    auto t = TerminalWithKeys("Bench", int(state.range(0)), "K");
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Bench", 0, nullptr, 0, 0, nullptr, &key, nullptr);
    DWORD v = 0;
    for (auto _ : state) {
        ++v;
        RegSetValueExW(key, u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    }
    RegCloseKey(key);
}

void ScanKey_SetGet(benchmark::State& state) {
    // Foreign keys under "Quazenport\HotKey": named like key codes, unmarked.
    auto t = TerminalWithKeys("Quazenport\\HotKey", int(state.range(0)), "0x1");
    auto set = VXBENCH_EXPORT(*t, VXBarcodeSetVX3ScanKey);
    auto get = VXBENCH_EXPORT(*t, VXBarcodeGetVX3ScanKey);
    if (!set || !get || VXBENCH_EXPORT(*t, VXBarcodeOpen)() != 1)
        return state.SkipWithError("no library");
    VX3_SCANKEY keys = {{1, 0, 0, 0}}, back = {};
    for (auto _ : state) {
        set(keys);
        get(&back);
    }
    VXBENCH_EXPORT(*t, VXBarcodeClose)();
}

void KeyPress_CodePage(benchmark::State& state) {
    auto t = TerminalWithKeys("Bench", int(state.range(0)), "K");
    if (VXBENCH_EXPORT(*t, VXBarcodeOpen)() != 1) return state.SkipWithError("no library");
    VX3_SCANKEY keys = {{1, 0, 0, 0}};
    VXBENCH_EXPORT(*t, VXBarcodeSetVX3ScanKey)(keys);
    VX3_KEYOPTIONS options = {};
    options.stKeyOption[0].dwCodePage = 936;
    options.stKeyOption[0].dwOption = VX_KEY_OPTION_CODEPAGE;
    VXBENCH_EXPORT(*t, VXBarcodeSetVX3Keyoptions)(options);
    for (auto _ : state) {
        vxsim::PressKey(0xD0);
        vxbench::Pump();
        vxsim::ReleaseKey(0xD0);
        vxbench::Pump();
    }
    VXBENCH_EXPORT(*t, VXBarcodeClose)();
}

BENCHMARK(Hive_Write)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScanKey_SetGet)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyPress_CodePage)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A Set writes the new mark (two values) after clearing the old one (two
// deletions), and a Get enumerates every sub-key; a press and its release
// write "CodePage" twice. Each size is shown against one hive write of that
// size, and each path's growth against the hive write's growth.
const bool g_pairs = [] {
    for (int n : {10, 1000, 10000}) {
        const std::string arg = "/" + std::to_string(n);
        vxbench::AddPair("ScanKey_SetGet" + arg, "Hive_Write" + arg, 8.0, "<= 2x its 4 writes");
        vxbench::AddPair("KeyPress_CodePage" + arg, "Hive_Write" + arg, 4.0, "<= 2x its 2 writes");
    }
    vxbench::AddGrowth("ScanKey_SetGet", "Hive_Write", 10, 10000, 1.5);
    vxbench::AddGrowth("KeyPress_CodePage", "Hive_Write", 10, 10000, 1.5);
    return true;
}();

}  // namespace
