// Shared set-up of the benchmarks: a terminal image in a temporary folder,
// the delivered library loaded through the platform's loader, and the pairs
// whose ratio the run prints.
#pragma once

#include <string>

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

private:
    bool m_ok = false;
    std::string m_dir;
    HMODULE m_wrapper = nullptr;
};

#define VXBENCH_EXPORT(term, name) ((term).Export<decltype(&::name)>(#name))

// Dispatches everything waiting in the calling thread's queue.
void Pump();

// Which time of a benchmark a goal is judged by: wall-clock, or the
// thread's CPU time (which leaves out waiting on the file system).
enum class Time { Wall, Cpu };

// Pairs: "library" benchmark name, "reference" benchmark name, the goal
// ratio (0: no goal, the ratio is only shown), what the goal says, and the
// time that decides. The run prints the table at its end, from the median
// of the repetitions when the run repeats (--benchmark_repetitions).
void AddPair(const std::string& library, const std::string& reference, double goal,
             const std::string& goalText, Time decide = Time::Wall);
// A path whose cost grows with the work: its growth from the smallest to the
// largest argument set against the reference's growth over the same range
// (a ratio near 1 grows like the reference, linearly when it is linear);
// judged by CPU time, wall time shown beside it (goal 0: only shown).
void AddGrowth(const std::string& library, const std::string& reference, int from, int to,
               double goal);

}  // namespace vxbench
