// Shared set-up of the benchmarks: a terminal image in a temporary folder,
// the delivered library loaded through the platform's loader, and the rows
// of the table the run prints at its end (pairs, limits, bounds, slopes and
// counts, each with its goal).
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "VX_BarcodeWrapper.h"
#include "platform/control.h"
#include "platform/windows.h"

namespace vxbench {

// A terminal built and started in a fresh temporary folder (removed at the
// end), with the engine journal off so that an engine entry costs what a
// real engine's bookkeeping would.
class Terminal {
public:
    // extraHive: REGEDIT4 key blocks appended to the image's registry.reg
    // before it starts (a big hive is seeded in one write).
    explicit Terminal(vxsim::TerminalSetup setup, const std::string& extraHive = "");
    ~Terminal();
    bool ok() const { return m_ok; }
    const std::string& dir() const { return m_dir; }

    // The delivered library, loaded once per terminal.
    HMODULE Wrapper();
    template <class F>
    F Export(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(Lookup(Wrapper(), name)));
    }
    static FARPROC Lookup(HMODULE module, const char* name);
    // Lines in the image's logs (rotated files included): a benchmark
    // counts them before and after to tell how many lines an iteration wrote.
    size_t LogLines() const;

private:
    bool m_ok = false;
    std::string m_dir;
    HMODULE m_wrapper = nullptr;
};

#define VXBENCH_EXPORT(term, name) ((term).Export<decltype(&::name)>(#name))

// Dispatches everything waiting in the calling thread's queue.
void Pump();

// The folder of the running benchmark program (the build's bin/).
std::string ProgramFolder();

// Paths measured side by side in one benchmark: each iteration runs a block
// of calls of every side in turn, each block timed by the wall clock and the
// thread's CPU clock, the side that starts moving on by one every iteration.
// A slow spell of the machine (another program, the host) lasts longer than
// a block and so falls on every side alike, which separate benchmarks, run
// seconds apart, cannot promise. Each side is reported as the counters
// "paired:SIDE:wall" and "paired:SIDE:cpu" (nanoseconds a call), which the
// table reads as the rows NAME:SIDE; the benchmark's other counters go with
// every side.
struct PairedSide {
    const char* name;
    double wallNs = 0, cpuNs = 0;
    int64_t calls = 0;
};

inline double WallNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}
inline double ThreadCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// A side whose blocks run in a state set up before and undone after each
// block, off the clock (SideIn).
template <class Before, class Call, class After>
struct FramedCall {
    Before before;
    Call call;
    After after;
};
template <class Call>
struct IsFramed : std::false_type {};
template <class Before, class Call, class After>
struct IsFramed<FramedCall<Before, Call, After>> : std::true_type {};

template <class Call>
void TimeBlock(Call& side, int block, PairedSide* times) {
    auto& call = [&]() -> auto& {
        if constexpr (IsFramed<Call>::value)
            return side.call;
        else
            return side;
    }
    ();
    if constexpr (IsFramed<Call>::value) side.before();
    const double wall = WallNs(), cpu = ThreadCpuNs();
    for (int i = 0; i < block; ++i) call();
    const double cpuEnd = ThreadCpuNs(), wallEnd = WallNs();
    if constexpr (IsFramed<Call>::value) side.after();
    times->wallNs += wallEnd - wall;
    times->cpuNs += cpuEnd - cpu;
    times->calls += block;
}

// sides: pairs of a name and a callable (a lambda, so that its calls are
// inlined into the block's loop and cost what the path costs).
template <class... Calls>
void RunPaired(benchmark::State& state, int block, std::pair<const char*, Calls>... sides) {
    constexpr size_t kCount = sizeof...(Calls);
    std::array<PairedSide, kCount> times{PairedSide{sides.first}...};
    std::tuple<Calls...> calls(std::move(sides.second)...);
    size_t first = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            const size_t which = (first + k) % kCount;
            std::apply(
                [&](auto&... call) {
                    size_t i = 0;
                    ((i++ == which ? TimeBlock(call, block, &times[which]) : void()), ...);
                },
                calls);
        }
        first = (first + 1) % kCount;
    }
    for (const PairedSide& side : times) {
        if (side.calls == 0) continue;
        state.counters[std::string("paired:") + side.name + ":wall"] =
            side.wallNs / double(side.calls);
        state.counters[std::string("paired:") + side.name + ":cpu"] =
            side.cpuNs / double(side.calls);
    }
}

template <class Call>
std::pair<const char*, Call> Side(const char* name, Call call) {
    return {name, std::move(call)};
}
template <class Before, class Call, class After>
std::pair<const char*, FramedCall<Before, Call, After>> SideIn(const char* name, Before before,
                                                               Call call, After after) {
    return {name,
            FramedCall<Before, Call, After>{std::move(before), std::move(call), std::move(after)}};
}

// Which time of a benchmark a goal is judged by: wall-clock, the thread's
// CPU time (which leaves out waiting on the file system), or both.
enum class Time { Wall, Cpu, Both };

// Rows of the table, printed in the order they are added, from the median
// of the repetitions when the run repeats (--benchmark_repetitions). A goal
// of 0 shows the row without judging it. A name NAME@TAG is benchmark NAME
// as another build measured it (--vx_times=TAG=FILE): the median of its
// repetitions, and NAME@TAG:least the least of them.

// The library's path against a reference: their ratio, at most goal.
void AddPair(const std::string& library, const std::string& reference, double goal,
             const std::string& goalText, Time decide = Time::Wall);
// A limit beside the path it bounds: what the path costs (less what base
// costs, when base is named: what the path adds to it) against count times
// the limit's cost, count being the path's counter of that name per
// iteration (1 when counter is empty). The ratio is at most goal.
void AddLimit(const std::string& path, const std::string& base, const std::string& limit,
              const std::string& counter, double goal, const std::string& goalText,
              Time decide = Time::Cpu);
// A limit measured where the path makes it: what the side limit adds to
// base (the path's own base, another side of its benchmark), against what
// path adds to base. The ratio is at most goal.
void AddLimitInPlace(const std::string& path, const std::string& base, const std::string& limit,
                     double goal, const std::string& goalText, Time decide = Time::Cpu);
// What path adds to base, per unit of the path's counter, at most boundNs.
void AddBound(const std::string& path, const std::string& base, const std::string& counter,
              double boundNs, const std::string& goalText, Time decide = Time::Cpu);
// A path whose cost grows with the work: its cost per item from argument
// from to argument to, against the reference's over the same range, at most
// goal (judged by CPU time, wall time shown beside it). A side of a paired
// benchmark is named NAME:SIDE (its rows NAME/ARG:SIDE).
void AddSlope(const std::string& library, const std::string& reference, int from, int to,
              double goal, const std::string& goalText);
// A count a benchmark reports as a counter: below goal.
void AddCount(const std::string& path, const std::string& counter, double below,
              const std::string& goalText);

}  // namespace vxbench
