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
    Time decide;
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

// A benchmark's wall-clock and CPU time per iteration, in nanoseconds.
struct Times {
    double wall = 0, cpu = 0;
};

// Remembers each benchmark's times: the median of its repetitions when the
// run repeats, otherwise its one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double unit = Multiplier(run.time_unit);
            const Times t{run.GetAdjustedRealTime() * unit, run.GetAdjustedCPUTime() * unit};
            // The function and its arguments: what a pair names, whatever
            // minimum time, iterations or repetitions the benchmark sets.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            if (run.run_type == Run::RT_Iteration && !medians.count(name)) {
                times[name] = t;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[name] = true;
                times[name] = t;
                repetitions = run.repetitions;
            }
        }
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
    std::map<std::string, Times> times;
    std::map<std::string, bool> medians;
    int64_t repetitions = 1;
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
             const std::string& goalText, Time decide) {
    Pairs().push_back({library, reference, goalText, goal, decide});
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

    using vxbench::Human;
    std::printf(
        "\nRatios from %s; wall-clock and CPU time per iteration; the time marked *\n"
        "decides the goal.\n",
        reporter.repetitions > 1
            ? ("the median of " + std::to_string(reporter.repetitions) + " repetitions").c_str()
            : "one run (--benchmark_repetitions=N for medians)");
    std::printf("%-66s %10s %10s %10s %10s %8s %8s  %-34s %s\n", "library path vs reference",
                "lib wall", "lib cpu", "ref wall", "ref cpu", "wall", "cpu", "goal", "result");
    bool allMet = true;
    const auto row = [&](const std::string& label, const std::string& lw, const std::string& lc,
                         const std::string& rw, const std::string& rc, double wallRatio,
                         double cpuRatio, bool byCpu, double goal, const std::string& goalText) {
        char wall[24], cpu[24];
        std::snprintf(wall, sizeof wall, "%.2fx%s", wallRatio, byCpu ? " " : "*");
        std::snprintf(cpu, sizeof cpu, "%.2fx%s", cpuRatio, byCpu ? "*" : " ");
        const char* result = "shown";
        if (goal > 0) {
            const bool met = (byCpu ? cpuRatio : wallRatio) <= goal;
            allMet = allMet && met;
            result = met ? "met" : "NOT met";
        }
        std::printf("%-66s %10s %10s %10s %10s %8s %8s  %-34s %s\n", label.c_str(), lw.c_str(),
                    lc.c_str(), rw.c_str(), rc.c_str(), wall, cpu,
                    goal > 0 ? goalText.c_str() : "-", result);
    };
    for (const vxbench::Pair& pair : vxbench::Pairs()) {
        auto lib = reporter.times.find(pair.library);
        auto ref = reporter.times.find(pair.reference);
        if (lib == reporter.times.end() || ref == reporter.times.end() || ref->second.wall <= 0 ||
            ref->second.cpu <= 0)
            continue;
        const vxbench::Times& l = lib->second;
        const vxbench::Times& r = ref->second;
        row(pair.library + " vs " + pair.reference, Human(l.wall), Human(l.cpu), Human(r.wall),
            Human(r.cpu), l.wall / r.wall, l.cpu / r.cpu, pair.decide == vxbench::Time::Cpu,
            pair.goal, pair.goalText);
    }
    const auto times = [&](const std::string& name, int arg) {
        auto it = reporter.times.find(name + "/" + std::to_string(arg));
        return it == reporter.times.end() ? vxbench::Times() : it->second;
    };
    for (const vxbench::Growth& g : vxbench::Growths()) {
        const vxbench::Times libFrom = times(g.library, g.from), libTo = times(g.library, g.to);
        const vxbench::Times refFrom = times(g.reference, g.from), refTo = times(g.reference, g.to);
        if (libFrom.cpu <= 0 || refFrom.cpu <= 0 || libTo.cpu <= 0 || refTo.cpu <= 0 ||
            libFrom.wall <= 0 || refFrom.wall <= 0)
            continue;
        const auto growth = [](double a, double b) {
            char buf[24];
            std::snprintf(buf, sizeof buf, "x%.1f", b / a);
            return std::string(buf);
        };
        char label[96], goal[64];
        std::snprintf(label, sizeof label, "%s growth %d->%d vs %s", g.library.c_str(), g.from,
                      g.to, g.reference.c_str());
        std::snprintf(goal, sizeof goal, "<= %.1fx the ref's growth", g.goal);
        const double wallRatio = (libTo.wall / libFrom.wall) / (refTo.wall / refFrom.wall);
        const double cpuRatio = (libTo.cpu / libFrom.cpu) / (refTo.cpu / refFrom.cpu);
        row(label, growth(libFrom.wall, libTo.wall), growth(libFrom.cpu, libTo.cpu),
            growth(refFrom.wall, refTo.wall), growth(refFrom.cpu, refTo.cpu), wallRatio, cpuRatio,
            true, g.goal, goal);
    }
    std::printf("%s\n", allMet ? "every goal met" : "some goals not met");
    return 0;
}
