// Costs that grow with the registry: scan-key Set and Get among foreign
// sub-keys, a key press with a code-page option, and the hive's load (values
// in one key, and keys), each against the hive's own write of the same size
// (the hive is written back after every change); and that write-back against
// a durable plain write of the same bytes. Growth is judged by the cost per
// item from 10k to 100k keys, which the fixed costs of small hives leave out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "bench_support.h"

namespace {

using vxbench::Terminal;

const int kSizes[] = {10000, 100000};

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

std::unique_ptr<Terminal> TerminalWith(const std::string& extraHive) {
    vxsim::TerminalSetup setup;
    setup.profile.clock = vxsim::ClockMode::Virtual;
    return std::make_unique<Terminal>(setup, extraHive);
}

// The reference: one value written into a hive of that size, which writes
// the whole hive back to registry.reg.
void Hive_Write(benchmark::State& state) {
    auto t = TerminalWith(Keys("Bench", int(state.range(0)), "K"));
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Bench", 0, nullptr, 0, 0, nullptr, &key, nullptr);
    DWORD v = 0;
    for (auto _ : state) {
        ++v;
        RegSetValueExW(key, u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    }
    RegCloseKey(key);
}

// The least a write-back can cost: the same bytes written durably as the
// write-back writes them, into a new temporary file that is synced, renamed
// over the hive's file, and the folder synced.
bool WriteDurably(const std::string& dir, const std::string& bytes) {
    const std::string temporary = dir + "/registry.reg.bench", path = dir + "/registry.reg";
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && folder >= 0 && fsync(folder) == 0;
    if (folder >= 0) close(folder);
    if (!ok) unlink(temporary.c_str());
    return ok;
}

void File_DurableWrite(benchmark::State& state) {
    auto t = TerminalWith(Keys("Bench", int(state.range(0)), "K"));
    HKEY key = nullptr;
    DWORD v = 0;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Bench", 0, nullptr, 0, 0, nullptr, &key, nullptr);
    RegSetValueExW(key, u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    RegCloseKey(key);
    std::string bytes;
    if (FILE* f = std::fopen((t->dir() + "/registry.reg").c_str(), "rb")) {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    }
    for (auto _ : state)
        if (!WriteDurably(t->dir(), bytes)) return state.SkipWithError("cannot write");
}

void ScanKey_SetGet(benchmark::State& state) {
    // Foreign keys under "Quazenport\HotKey": named like key codes, unmarked.
    auto t = TerminalWith(Keys("Quazenport\\HotKey", int(state.range(0)), "0x1"));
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
    auto t = TerminalWith(Keys("Bench", int(state.range(0)), "K"));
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

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : kSizes) b->Arg(n);
    b->Unit(benchmark::kMicrosecond)->MinTime(0.2);
}
BENCHMARK(Hive_Write)->Apply(Sizes);
BENCHMARK(File_DurableWrite)->Apply(Sizes);
BENCHMARK(ScanKey_SetGet)->Apply(Sizes);
BENCHMARK(KeyPress_CodePage)->Apply(Sizes);

// A Set writes the new mark (two values) after clearing the old one (two
// deletions), and a Get enumerates every sub-key; a press and its release
// write "CodePage" twice; a load reads what a write writes. Each path at the
// largest size against one hive write of that size, and its cost per key from
// 10k to 100k against the hive write's (CPU time decides: the wall time of a
// write-back includes the file system's). The write-back itself, against the
// durable plain write of its bytes, is judged by both times.
const bool g_pairs = [] {
    using vxbench::Time;
    const int from = kSizes[0], to = kSizes[1];
    const std::string at = "/" + std::to_string(to);
    vxbench::AddPair("Hive_Write" + at, "File_DurableWrite" + at, 2.0, "<= 2x (wall and cpu)",
                     Time::Both);
    vxbench::AddSlope("Hive_Write", "File_DurableWrite", from, to, 0, "-");
    vxbench::AddPair("ScanKey_SetGet" + at, "Hive_Write" + at, 8.0, "<= 2x its 4 writes",
                     Time::Cpu);
    vxbench::AddSlope("ScanKey_SetGet", "Hive_Write", from, to, 8.0, "<= 2x its 4 writes'");
    vxbench::AddPair("KeyPress_CodePage" + at, "Hive_Write" + at, 4.0, "<= 2x its 2 writes",
                     Time::Cpu);
    vxbench::AddSlope("KeyPress_CodePage", "Hive_Write", from, to, 4.0, "<= 2x its 2 writes'");
    // The hive's loads are benchmarked beside the hive (bench_hive_load.cpp).
    for (const char* load : {"Hive_LoadValuesInOneKey", "Hive_LoadKeys"})
        vxbench::AddSlope(load, "Hive_Write", from, to, 2.0, "<= 2x a write's");
    return true;
}();

}  // namespace
