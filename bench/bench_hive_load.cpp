// Starting a terminal whose registry.reg holds N values in one key, against
// one holding N keys of one value each: both loads are linear in N. Each is
// set against the write-back that formats the same hive anew (the first
// after a start, which has no earlier text to copy keys from): reading the
// text form against writing it. The two are timed side by side in one
// benchmark, a start and a first write-back in every iteration, so that a
// slow spell of the machine falls on both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"

namespace {

std::string ValuesInOneKey(int count) {
    std::string hive = "\r\n[HKEY_LOCAL_MACHINE\\Bench]\r\n";
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "\"V%06d\"=dword:%08x\r\n", i, i);
        hive += line;
    }
    return hive;
}

std::string Keys(int count) {
    std::string hive = "\r\n[HKEY_LOCAL_MACHINE\\Bench]\r\n";
    char line[96];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line,
                      "\r\n[HKEY_LOCAL_MACHINE\\Bench\\K%06d]\r\n\"V\"=dword:%08x\r\n", i, i);
        hive += line;
    }
    return hive;
}

// Starts the built terminal, its hive grown by the given key blocks, again
// and again: each start reads registry.reg anew (side "load"), the terminal
// stopped off the clock before it, as a program finds it when it starts (a
// stop frees the hive the terminal held). Side "anew" starts it off the
// clock and times only the first write-back after the start: one value
// set, every key's lines formatted and the file written durably.
void LoadAndWriteAnew(benchmark::State& state, const std::string& blocks) {
    vxsim::TerminalSetup setup;
    setup.profile.clock = vxsim::ClockMode::Virtual;
    vxbench::Terminal image(setup, blocks);
    if (!image.ok()) return state.SkipWithError("cannot make the image");
    bool ok = true;
    const auto start = [&] { ok = vxsim::StartTerminal(image.dir()) && ok; };
    DWORD v = 0;
    const auto write = [&] {
        ++v;
        HKEY key = nullptr;
        ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Bench", 0, 0, &key) == ERROR_SUCCESS &&
             RegSetValueExW(key, u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) ==
                 ERROR_SUCCESS &&
             ok;
        if (key) RegCloseKey(key);
    };
    vxbench::RunPaired(state, 1, vxbench::SideIn("load", vxsim::StopTerminal, start, [] {}),
                       vxbench::SideIn("anew", start, write, [] {}));
    if (!ok) state.SkipWithError("a start or a write failed");
}

void Pair_HiveValuesInOneKey(benchmark::State& state) {
    LoadAndWriteAnew(state, ValuesInOneKey(int(state.range(0))));
}
void Pair_HiveKeys(benchmark::State& state) { LoadAndWriteAnew(state, Keys(int(state.range(0)))); }

// The sizes the slopes take (bench_scaling.cpp).
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(Pair_HiveValuesInOneKey)->Apply(Sizes);
BENCHMARK(Pair_HiveKeys)->Apply(Sizes);

}  // namespace
