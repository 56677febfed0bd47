// Starting a terminal whose registry.reg holds N values in one key, against
// one holding N keys of one value each: both loads are linear in N. Each is
// set against the write-back that formats the same hive anew (the first
// after a start, which has no earlier text to copy keys from): reading the
// text form against writing it.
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
// and again: each start reads registry.reg anew. With writeAnew, only the
// first write-back after each start is timed: one value set, every key's
// lines formatted and the file written durably.
void StartEachTime(benchmark::State& state, const std::string& blocks, bool writeAnew) {
    vxsim::TerminalSetup setup;
    setup.profile.clock = vxsim::ClockMode::Virtual;
    vxbench::Terminal image(setup, blocks);
    if (!image.ok()) return state.SkipWithError("cannot make the image");
    DWORD v = 0;
    for (auto _ : state) {
        if (writeAnew) state.PauseTiming();
        if (!vxsim::StartTerminal(image.dir())) return state.SkipWithError("start failed");
        if (!writeAnew) continue;
        state.ResumeTiming();
        ++v;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Bench", 0, 0, &key) != ERROR_SUCCESS ||
            RegSetValueExW(key, u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) !=
                ERROR_SUCCESS)
            return state.SkipWithError("cannot write");
        RegCloseKey(key);
    }
}

void Hive_LoadValuesInOneKey(benchmark::State& state) {
    StartEachTime(state, ValuesInOneKey(int(state.range(0))), false);
}
void Hive_WriteAnewValuesInOneKey(benchmark::State& state) {
    StartEachTime(state, ValuesInOneKey(int(state.range(0))), true);
}
void Hive_LoadKeys(benchmark::State& state) {
    StartEachTime(state, Keys(int(state.range(0))), false);
}
void Hive_WriteAnewKeys(benchmark::State& state) {
    StartEachTime(state, Keys(int(state.range(0))), true);
}

// The sizes the slopes take (bench_scaling.cpp).
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(Hive_LoadValuesInOneKey)->Apply(Sizes);
BENCHMARK(Hive_WriteAnewValuesInOneKey)->Apply(Sizes);
BENCHMARK(Hive_LoadKeys)->Apply(Sizes);
BENCHMARK(Hive_WriteAnewKeys)->Apply(Sizes);

}  // namespace
