// Costs that grow with the registry: scan-key Set and Get among foreign
// sub-keys, and a key press with a code-page option, against the hive's own
// write of the same size (the hive is written back after every change).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench_support.h"

namespace {

using vxbench::Terminal;

void AddKeys(const char16_t* parent, int count, const char16_t* prefix) {
    HKEY root = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, parent, 0, nullptr, 0, 0, nullptr, &root, nullptr) != 0)
        return;
    for (int i = 0; i < count; ++i) {
        WCHAR name[64];
        vxsnwprintf(name, 64, u"%s%05d", prefix, i);
        HKEY key = nullptr;
        if (RegCreateKeyExW(root, name, 0, nullptr, 0, 0, nullptr, &key, nullptr) == 0) {
            const DWORD one = 1;
            RegSetValueExW(key, u"Flag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
            RegCloseKey(key);
        }
    }
    RegCloseKey(root);
}

std::unique_ptr<Terminal> TerminalWithKeys(const char16_t* parent, int count,
                                           const char16_t* prefix) {
    vxsim::TerminalSpec spec;
    spec.profile.clock = vxsim::ClockMode::Virtual;
    auto t = std::make_unique<Terminal>(spec);
    if (t->ok()) AddKeys(parent, count, prefix);
    return t;
}

// The reference: one value written into a hive of that size.
void Hive_Write(benchmark::State& state) {
    auto t = TerminalWithKeys(u"Bench", int(state.range(0)), u"K");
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
    auto t = TerminalWithKeys(u"Quazenport\\HotKey", int(state.range(0)), u"0x1");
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
    auto t = TerminalWithKeys(u"Bench", int(state.range(0)), u"K");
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
// deletions); a press and its release write "CodePage" twice.
const bool g_pairs = [] {
    for (int n : {10, 1000, 10000}) {
        const std::string arg = "/" + std::to_string(n);
        vxbench::AddPair("ScanKey_SetGet" + arg, "Hive_Write" + arg, 4.5, "<= its 4 hive writes");
        vxbench::AddPair("KeyPress_CodePage" + arg, "Hive_Write" + arg, 2.5,
                         "<= its 2 hive writes");
    }
    return true;
}();

}  // namespace
