// Benchmark set-up and the ratio table printed after the run.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

namespace vxbench {
namespace {

struct Pair {
    std::string library, reference, goalText;
    double goal;
};
std::vector<Pair>& Pairs() {
    static std::vector<Pair> pairs;
    return pairs;
}
struct Growth {
    std::string library, reference;
    int from, to;
    double goal;
};
std::vector<Growth>& Growths() {
    static std::vector<Growth> growths;
    return growths;
}

// Remembers each benchmark's time per iteration, in nanoseconds.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime() * Multiplier(run.time_unit);
    }
    static double Multiplier(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kSecond:
                return 1e9;
            case benchmark::kMillisecond:
                return 1e6;
            case benchmark::kMicrosecond:
                return 1e3;
            default:
                return 1;
        }
    }
    std::map<std::string, double> times;
};

std::string Human(double ns) {
    char buf[32];
    if (ns >= 1e6)
        std::snprintf(buf, sizeof buf, "%.2f ms", ns / 1e6);
    else if (ns >= 1e3)
        std::snprintf(buf, sizeof buf, "%.2f us", ns / 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.0f ns", ns);
    return buf;
}

}  // namespace

Terminal::Terminal(vxsim::TerminalSetup setup, const std::string& extraHive) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vxbench-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return;
    m_dir = buf.data();
    setup.profile.journal = false;
    std::string error;
    m_ok = vxsim::BuildTerminal(m_dir, setup, &error);
    if (m_ok && !extraHive.empty()) {
        FILE* hive = std::fopen((m_dir + "/registry.reg").c_str(), "ab");
        m_ok = hive && std::fwrite(extraHive.data(), 1, extraHive.size(), hive) == extraHive.size();
        if (hive) std::fclose(hive);
        if (!m_ok) error = "cannot seed registry.reg";
    }
    m_ok = m_ok && vxsim::StartTerminal(m_dir, &error);
    if (!m_ok) std::fprintf(stderr, "vx_bench: %s\n", error.c_str());
}

Terminal::~Terminal() {
    if (m_wrapper) FreeLibrary(m_wrapper);
    vxsim::EndProcess();
    vxsim::StopTerminal();
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

HMODULE Terminal::Wrapper() {
    if (!m_wrapper) m_wrapper = LoadLibraryW(u"VX_BarcodeWrapper.dll");
    return m_wrapper;
}

FARPROC Terminal::Lookup(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return GetProcAddressW(module, vxsim::ToUtf16(name).c_str());
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void AddPair(const std::string& library, const std::string& reference, double goal,
             const std::string& goalText) {
    Pairs().push_back({library, reference, goalText, goal});
}

void AddGrowth(const std::string& library, const std::string& reference, int from, int to,
               double goal) {
    Growths().push_back({library, reference, from, to, goal});
}

}  // namespace vxbench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vxbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-44s %12s %12s %8s  %s\n", "library path vs reference", "library", "reference",
                "ratio", "goal");
    bool allMet = true;
    for (const vxbench::Pair& pair : vxbench::Pairs()) {
        auto lib = reporter.times.find(pair.library);
        auto ref = reporter.times.find(pair.reference);
        if (lib == reporter.times.end() || ref == reporter.times.end() || ref->second <= 0)
            continue;
        const double ratio = lib->second / ref->second;
        const bool met = ratio <= pair.goal;
        allMet = allMet && met;
        std::printf("%-44s %12s %12s %7.2fx  %s %s\n", pair.library.c_str(),
                    vxbench::Human(lib->second).c_str(), vxbench::Human(ref->second).c_str(), ratio,
                    pair.goalText.c_str(), met ? "(met)" : "(NOT met)");
    }
    const auto time = [&](const std::string& name, int arg) {
        auto it = reporter.times.find(name + "/" + std::to_string(arg));
        return it == reporter.times.end() ? 0.0 : it->second;
    };
    for (const vxbench::Growth& g : vxbench::Growths()) {
        const double libFrom = time(g.library, g.from), libTo = time(g.library, g.to);
        const double refFrom = time(g.reference, g.from), refTo = time(g.reference, g.to);
        if (libFrom <= 0 || refFrom <= 0 || libTo <= 0 || refTo <= 0) continue;
        const double libGrowth = libTo / libFrom, refGrowth = refTo / refFrom;
        const double ratio = libGrowth / refGrowth;
        const bool met = ratio <= g.goal;
        allMet = allMet && met;
        char label[96], a[32], b[32], goal[64];
        std::snprintf(label, sizeof label, "%s growth %d->%d", g.library.c_str(), g.from, g.to);
        std::snprintf(a, sizeof a, "x%.1f", libGrowth);
        std::snprintf(b, sizeof b, "x%.1f", refGrowth);
        std::snprintf(goal, sizeof goal, "<= %.1fx the hive write's growth", g.goal);
        std::printf("%-44s %12s %12s %7.2fx  %s %s\n", label, a, b, ratio, goal,
                    met ? "(met)" : "(NOT met)");
    }
    std::printf("%s\n", allMet ? "every goal met" : "some goals not met");
    return 0;
}
