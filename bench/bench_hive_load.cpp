// Starting a terminal whose registry.reg holds N values in one key, against
// one holding N keys of one value each: both loads are linear in N.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/control.h"

namespace {

// A bare image in a temporary folder whose hive is the given REGEDIT4 text.
class HiveImage {
public:
    explicit HiveImage(const std::string& hive) {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vxbench-hive-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) return;
        m_dir = buf.data();
        vxsim::Profile profile;
        profile.journal = false;
        if (!vxsim::CreateTerminal(m_dir, profile)) return;
        FILE* f = std::fopen((m_dir + "/registry.reg").c_str(), "wb");
        m_ok = f && std::fwrite(hive.data(), 1, hive.size(), f) == hive.size();
        if (f) std::fclose(f);
    }
    ~HiveImage() {
        vxsim::StopTerminal();
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    bool ok() const { return m_ok; }
    const std::string& dir() const { return m_dir; }

private:
    bool m_ok = false;
    std::string m_dir;
};

void StartEachTime(benchmark::State& state, const std::string& hive) {
    HiveImage image(hive);
    if (!image.ok()) return state.SkipWithError("cannot make the image");
    for (auto _ : state) {
        if (!vxsim::StartTerminal(image.dir())) return state.SkipWithError("start failed");
    }
    state.SetComplexityN(state.range(0));
}

void Hive_LoadValuesInOneKey(benchmark::State& state) {
    std::string hive = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Bench]\r\n";
    char line[64];
    for (int i = 0; i < state.range(0); ++i) {
        std::snprintf(line, sizeof line, "\"V%06d\"=dword:%08x\r\n", i, i);
        hive += line;
    }
    StartEachTime(state, hive);
}

void Hive_LoadKeys(benchmark::State& state) {
    std::string hive = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Bench]\r\n";
    char line[96];
    for (int i = 0; i < state.range(0); ++i) {
        std::snprintf(line, sizeof line, "\r\n[HKEY_LOCAL_MACHINE\\Bench\\K%06d]\r\n\"V\"=dword:%08x\r\n",
                      i, i);
        hive += line;
    }
    StartEachTime(state, hive);
}

BENCHMARK(Hive_LoadValuesInOneKey)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(Hive_LoadKeys)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
