// Starting a terminal whose registry.reg holds N values in one key, against
// one holding N keys of one value each: both loads are linear in N.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"

namespace {

// Starts the built terminal, its hive grown by the given key blocks, again
// and again: each start reads registry.reg anew.
void StartEachTime(benchmark::State& state, const std::string& blocks) {
    vxsim::TerminalSetup setup;
    setup.profile.clock = vxsim::ClockMode::Virtual;
    vxbench::Terminal image(setup, blocks);
    if (!image.ok()) return state.SkipWithError("cannot make the image");
    for (auto _ : state) {
        if (!vxsim::StartTerminal(image.dir())) return state.SkipWithError("start failed");
    }
}

void Hive_LoadValuesInOneKey(benchmark::State& state) {
    std::string hive = "\r\n[HKEY_LOCAL_MACHINE\\Bench]\r\n";
    char line[64];
    for (int i = 0; i < state.range(0); ++i) {
        std::snprintf(line, sizeof line, "\"V%06d\"=dword:%08x\r\n", i, i);
        hive += line;
    }
    StartEachTime(state, hive);
}

void Hive_LoadKeys(benchmark::State& state) {
    std::string hive = "\r\n[HKEY_LOCAL_MACHINE\\Bench]\r\n";
    char line[96];
    for (int i = 0; i < state.range(0); ++i) {
        std::snprintf(line, sizeof line,
                      "\r\n[HKEY_LOCAL_MACHINE\\Bench\\K%06d]\r\n\"V\"=dword:%08x\r\n", i, i);
        hive += line;
    }
    StartEachTime(state, hive);
}

// The sizes the slopes take (bench_scaling.cpp).
BENCHMARK(Hive_LoadValuesInOneKey)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Hive_LoadKeys)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
