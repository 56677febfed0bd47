// Costs that grow with the registry: scan-key Set and Get among foreign
// sub-keys, against the registry calls they make; a key press with a
// code-page option, against the hive's own write of the same size (the hive
// is written back after every change); the hive's loads (bench_hive_load.cpp);
// and that write-back against a durable plain write of the same bytes. Growth
// is judged by the cost per item from 10k to 100k keys, which the fixed costs
// of small hives leave out.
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

// The write-back and the durable plain write of its bytes, side by side:
// each iteration sets one value (the hive written back) and writes the
// bytes of the hive as it stood after the first write durably.
void Pair_HiveWrite(benchmark::State& state) {
    auto t = TerminalWith(Keys("Bench", int(state.range(0)), "K"));
    HKEY key = nullptr;
    DWORD v = 0;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Bench", 0, nullptr, 0, 0, nullptr, &key, nullptr);
    RegSetValueExW(key, u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    std::string bytes;
    if (FILE* f = std::fopen((t->dir() + "/registry.reg").c_str(), "rb")) {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    }
    bool ok = !bytes.empty();
    vxbench::RunPaired(state, 1,
                       vxbench::Side("writeback",
                                     [&] {
                                         ++v;
                                         ok = RegSetValueExW(key, u"Counter", 0, REG_DWORD,
                                                             reinterpret_cast<const BYTE*>(&v),
                                                             4) == ERROR_SUCCESS &&
                                              ok;
                                     }),
                       vxbench::Side("durable", [&] { ok = WriteDurably(t->dir(), bytes) && ok; }));
    RegCloseKey(key);
    if (!ok) state.SkipWithError("cannot write");
}

// The walk a Get makes over the scan keys' folder: each sub-key enumerated,
// opened, its "Flag" read (and "Action" when the flag marks a scan key) and
// closed.
DWORD WalkHotKeys() {
    DWORD marked = 0;
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Quazenport\\HotKey", 0, 0, &root) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0;
    RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    for (DWORD i = 0; i < count; ++i) {
        WCHAR name[512];
        DWORD length = 512;
        if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            continue;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(root, name, 0, 0, &sub) != ERROR_SUCCESS) continue;
        DWORD flag = 0, size = sizeof flag;
        if (RegQueryValueExW(sub, u"Flag", nullptr, nullptr, reinterpret_cast<BYTE*>(&flag),
                             &size) == ERROR_SUCCESS &&
            flag == 2) {
            WCHAR action[16] = {};
            DWORD bytes = sizeof action;
            if (RegQueryValueExW(sub, u"Action", nullptr, nullptr, reinterpret_cast<BYTE*>(action),
                                 &bytes) == ERROR_SUCCESS)
                ++marked;
        }
        RegCloseKey(sub);
    }
    RegCloseKey(root);
    return marked;
}

// A Set and a Get among foreign keys, against the least they can cost: the
// registry calls they make, made straight, side by side in one terminal: the
// old mark's two values deleted and the new mark's two set (four
// write-backs), then the walk twice (the Set reads the keys back to register
// them, the Get reads them for the caller).
void Pair_ScanKey(benchmark::State& state) {
    // Foreign keys under "Quazenport\HotKey": named like key codes, unmarked.
    auto t = TerminalWith(Keys("Quazenport\\HotKey", int(state.range(0)), "0x1"));
    auto set = VXBENCH_EXPORT(*t, VXBarcodeSetVX3ScanKey);
    auto get = VXBENCH_EXPORT(*t, VXBarcodeGetVX3ScanKey);
    if (!set || !get || VXBENCH_EXPORT(*t, VXBarcodeOpen)() != 1)
        return state.SkipWithError("no library");
    VX3_SCANKEY keys = {{1, 0, 0, 0}}, back = {};
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Quazenport\\HotKey\\0xD0", 0, nullptr, 0, 0, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return state.SkipWithError("cannot create the key");
    const DWORD flag = 2;
    const char16_t action[] = u"SCAN";
    vxbench::RunPaired(state, 1,
                       vxbench::Side("library",
                                     [&] {
                                         set(keys);
                                         get(&back);
                                     }),
                       vxbench::Side("calls", [&] {
                           RegDeleteValueW(key, u"Flag");
                           RegDeleteValueW(key, u"Action");
                           RegSetValueExW(key, u"Flag", 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&flag), 4);
                           RegSetValueExW(key, u"Action", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(action), sizeof action);
                           benchmark::DoNotOptimize(WalkHotKeys());
                           benchmark::DoNotOptimize(WalkHotKeys());
                       }));
    RegCloseKey(key);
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
BENCHMARK(Pair_HiveWrite)->Apply(Sizes);
BENCHMARK(Pair_ScanKey)->Apply(Sizes);
BENCHMARK(KeyPress_CodePage)->Apply(Sizes);

// A Set writes the new mark (two values) after clearing the old one (two
// deletions) and walks every sub-key to register the keys, and a Get walks
// them again: the pair is judged against those registry calls made straight
// (the two side by side in one terminal, as are the loads and the write-back
// with their references),
// at the largest size and per key from 10k to 100k (CPU time decides: the
// wall time of a write-back includes the file system's), and shown against
// the write-back alone. A press and its release write "CodePage" twice. A
// load reads what a write writes: per key, against the write-back that
// formats the same hive anew (bench_hive_load.cpp), and shown against the
// usual write-back, which copies the lines of unchanged keys. The write-back
// itself, against the durable plain write of its bytes, is judged by both
// times.
const bool g_pairs = [] {
    using vxbench::Time;
    const int from = kSizes[0], to = kSizes[1];
    const std::string at = "/" + std::to_string(to);
    vxbench::AddPair("Pair_HiveWrite" + at + ":writeback", "Pair_HiveWrite" + at + ":durable", 2.0,
                     "<= 2x (wall and cpu)", Time::Both);
    vxbench::AddSlope("Pair_HiveWrite:writeback", "Pair_HiveWrite:durable", from, to, 0, "-");
    vxbench::AddPair("Pair_ScanKey" + at + ":library", "Pair_ScanKey" + at + ":calls", 1.25,
                     "<= 1.25x its registry calls", Time::Cpu);
    vxbench::AddSlope("Pair_ScanKey:library", "Pair_ScanKey:calls", from, to, 1.25,
                      "<= 1.25x its calls'");
    vxbench::AddSlope("Pair_ScanKey:library", "Hive_Write", from, to, 0, "-");
    vxbench::AddPair("KeyPress_CodePage" + at, "Hive_Write" + at, 4.0, "<= 2x its 2 writes",
                     Time::Cpu);
    vxbench::AddSlope("KeyPress_CodePage", "Hive_Write", from, to, 4.0, "<= 2x its 2 writes'");
    for (const char* shape : {"ValuesInOneKey", "Keys"}) {
        const std::string pair = std::string("Pair_Hive") + shape;
        vxbench::AddSlope(pair + ":load", pair + ":anew", from, to, 2.0, "<= 2x writing it anew");
        vxbench::AddSlope(pair + ":load", "Hive_Write", from, to, 0, "-");
    }
    return true;
}();

}  // namespace
