// Benchmark set-up and the table of goals printed after the run.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace vxbench {
namespace {

// Measures benchmarks, then judges their times and counters against a table of goals. The Add
// functions fill one shared list of rows, which may happen before main starts. main then takes out
// this program's own options, runs the benchmarks through a reporter that files times under names
// such as NAME/ARG and NAME:SIDE, adds times read from saved files as NAME@TAG, and has the table
// look each row up by those names. A run that saves its times stops before the table. The Terminal
// class gives benchmarks a terminal built in a temporary folder that it removes afterwards.
enum class Kind { Pair, Limit, Bound, Slope, Count };
// What goal means depends on kind: a ratio for Pair, Limit and Slope, nanoseconds per counted unit
// for Bound, and a count to stay under for Count. Only Slope reads from and to. For the three
// ratio kinds a goal of 0 or less makes a row that is shown and not judged.
struct Row {
    Kind kind;
    std::string path, base, reference, counter, goalText;
    double goal;
    Time decide;
    int from = 0, to = 0;
    std::string limitBase = {};  // a limit that is what one side adds to another
};
// The list is a static inside the function, so it is built on first use. Initializers in other
// files, such as g_rows in bench_startup.cpp, can therefore add rows before main in whatever order
// the files are initialized.
std::vector<Row>& Rows() {
    static std::vector<Row> rows;
    return rows;
}

// A benchmark's wall-clock and CPU time per iteration, in nanoseconds, and
// its counters.
struct Times {
    double wall = 0, cpu = 0;
    std::map<std::string, double> counters;
};

// Remembers each benchmark's times: the median of its repetitions when the
// run repeats, otherwise its one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A benchmark that called SkipWithError leaves no entry under its name, so its rows
            // come out as not measured instead of being judged on meaningless times.
            if (run.error_occurred) continue;
            // The adjusted times come in the unit the benchmark chose, so they are brought back to
            // nanoseconds: 2.5 in a kMillisecond benchmark becomes 2500000. Without this, rows
            // could not compare benchmarks of different units.
            const double unit = Multiplier(run.time_unit);
            Times t{run.GetAdjustedRealTime() * unit, run.GetAdjustedCPUTime() * unit, {}};
            for (const auto& [name, counter] : run.counters) t.counters[name] = counter.value;
            // The function and its arguments: what a row names, whatever
            // minimum time, iterations or repetitions the benchmark sets.
            std::string name = run.run_name.function_name;
            // A benchmark with argument 8 is filed as NAME/8. Slope builds the same form when it
            // looks up its two sizes, so the two must change together.
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            if (run.run_type == Run::RT_Iteration) repetitionTimes[name].push_back(t);
            // Until a median is known each single run overwrites the one before. Once it is known,
            // a single run no longer replaces it.
            if (run.run_type == Run::RT_Iteration && !medians.count(name)) {
                Keep(name, t);
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[name] = true;
                Keep(name, t);
                repetitions = run.repetitions;
            }
        }
    }
    // A benchmark's times, and those of each side it measured paired
    // (RunPaired) as NAME:SIDE, with the benchmark's other counters.
    void Keep(const std::string& name, const Times& t) {
        times[name] = t;
        std::map<std::string, Times> sides;
        Times plain = t;
        for (auto it = plain.counters.begin(); it != plain.counters.end();) {
            const std::string& counter = it->first;
            const size_t colon = counter.rfind(':');
            // The prefix "paired:" is 7 characters long, so a side's name needs its closing colon
            // beyond index 7. In "paired:lib:wall" the last colon is at 10 and the side is "lib";
            // "paired::wall" has no side name and stays an ordinary counter.
            if (counter.rfind("paired:", 0) != 0 || colon <= 7) {
                ++it;
                continue;
            }
            // The wall and cpu counters of one side meet in the same entry. Their values are taken
            // as nanoseconds without scaling, and a suffix other than ":wall" counts as CPU time.
            Times& side = sides[name + ":" + counter.substr(7, colon - 7)];
            (counter.compare(colon, std::string::npos, ":wall") == 0 ? side.wall : side.cpu) =
                it->second;
            // The variable counter refers into the entry erased here, so it must not be used after
            // this. erase answers the next entry, which is why the loop steps forward only where
            // nothing is erased.
            it = plain.counters.erase(it);
        }
        // The sides get their counters only now, when the paired ones have all been taken out. A
        // Limit or Bound row whose path is NAME:SIDE can then find the counter it divides by.
        for (auto& [sideName, side] : sides) {
            side.counters = plain.counters;
            times[sideName] = side;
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
    // Every repetition's times, as --vx_save_times writes them.
    std::map<std::string, std::vector<Times>> repetitionTimes;
    std::map<std::string, bool> medians;
    int64_t repetitions = 1;
};

std::string Human(double ns) {
    char buf[32];
    // The unit is chosen by magnitude because a cost can be negative, when a path measures less
    // than its base: -2500000 prints as "-2.50 ms".
    const double size = ns < 0 ? -ns : ns;
    if (size >= 1e6)
        std::snprintf(buf, sizeof buf, "%.2f ms", ns / 1e6);
    else if (size >= 1e3)
        std::snprintf(buf, sizeof buf, "%.2f us", ns / 1e3);
    else if (size >= 10)
        std::snprintf(buf, sizeof buf, "%.0f ns", ns);
    else
        std::snprintf(buf, sizeof buf, "%.1f ns", ns);
    return buf;
}

// Times saved by --vx_save_times=FILE: "name wall cpu counter=value..." a
// line, a line for each repetition (each of which loads the library afresh).
void SaveTimes(const std::string& path, const std::map<std::string, std::vector<Times>>& times) {
    std::ofstream out(path);
    for (const auto& [name, runs] : times)
        for (const Times& t : runs) {
            // Fields are parted by spaces and LoadTimes reads them back with >>, so names and
            // counter names must hold no white space. The stream's default precision keeps six
            // significant digits: 1234567.8 is written as 1.23457e+06.
            out << name << ' ' << t.wall << ' ' << t.cpu;
            for (const auto& [counter, value] : t.counters) out << ' ' << counter << '=' << value;
            out << '\n';
        }
}

// Reads a file of saved times, each as NAME@TAG, into samples: a tag given
// several files (rounds run in turn with another build) is judged by all
// their repetitions together (TagTimes).
bool LoadTimes(const std::string& tag, const std::string& path,
               std::map<std::string, std::vector<Times>>* samples) {
    std::ifstream in(path);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, counter;
        Times t;
        // A line without a name and two numbers, such as an empty one, is passed over and the rest
        // of the file is still read.
        if (!(fields >> name >> t.wall >> t.cpu)) continue;
        while (fields >> counter) {
            const size_t eq = counter.find('=');
            if (eq != std::string::npos)
                t.counters[counter.substr(0, eq)] = std::atof(counter.c_str() + eq + 1);
        }
        (*samples)[name + "@" + tag].push_back(t);
    }
    return true;
}

// The values must not be empty, as an even count reads the element before the middle; TagTimes
// keeps to this because a name enters the samples only together with a repetition. For 1, 3, 5, 9
// the answer is (3 + 5) / 2 = 4.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// NAME@TAG is the median of the tag's repetitions, and NAME@TAG:least the
// least of them. The least is what a path costs when the library lands
// where nothing else slows it: a read's cost moves by up to 2x from one load
// of the library to the next, in both builds alike, and a median of a few
// dozen loads still moves with how many slow loads each side drew, while
// what a build adds to every call stays in its least.
void TagTimes(const std::map<std::string, std::vector<Times>>& samples,
              std::map<std::string, Times>* times) {
    for (const auto& [name, runs] : samples) {
        // Wall and CPU times are gathered apart, so the two medians, or the two least values, may
        // come from different repetitions. The ":least" entry gets no counters, so a row that
        // needs a counter from it is reported as not measured.
        std::vector<double> wall, cpu;
        for (const Times& t : runs) {
            wall.push_back(t.wall);
            cpu.push_back(t.cpu);
        }
        // Counters tell what the build is: its first repetition's stand.
        (*times)[name] = Times{Median(wall), Median(cpu), runs.front().counters};
        (*times)[name + ":least"] = Times{*std::min_element(wall.begin(), wall.end()),
                                          *std::min_element(cpu.begin(), cpu.end()),
                                          {}};
    }
}

}  // namespace

Terminal::Terminal(vxsim::TerminalSetup setup, const std::string& extraHive) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vxbench-XXXXXX";
    // mkdtemp writes the folder's real name over the X's, so it needs a writable buffer. Copying
    // the characters leaves out the terminator, which is added by hand.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return;
    m_dir = buf.data();
    setup.profile.journal = false;
    std::string error;
    m_ok = vxsim::BuildTerminal(m_dir, setup, &error);
    if (m_ok && !extraHive.empty()) {
        // Opened for appending, so what the file already holds is kept, and done before
        // StartTerminal is given the folder. A short write counts as a failure, so a benchmark
        // does not run on half a hive.
        FILE* hive = std::fopen((m_dir + "/registry.reg").c_str(), "ab");
        m_ok = hive && std::fwrite(extraHive.data(), 1, extraHive.size(), hive) == extraHive.size();
        if (hive) std::fclose(hive);
        if (!m_ok) error = "cannot seed registry.reg";
    }
    // After an earlier failure StartTerminal is not called, and error still holds the message of
    // the step that failed first.
    m_ok = m_ok && vxsim::StartTerminal(m_dir, &error);
    if (!m_ok) std::fprintf(stderr, "vx_bench: %s\n", error.c_str());
}

// The library is freed before the terminal is stopped, and the folder goes last, once nothing here
// needs it. EndProcess and StopTerminal are called whether or not the constructor succeeded. The
// error_code form of remove_all reports a file system error without throwing out of the
// destructor.
Terminal::~Terminal() {
    if (m_wrapper) FreeLibrary(m_wrapper);
    vxsim::EndProcess();
    vxsim::StopTerminal();
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

// Loads the library on the first call and hands out the same handle afterwards. A failed load
// leaves the handle null, so the next call tries again, and Lookup answers null for it.
HMODULE Terminal::Wrapper() {
    if (!m_wrapper) m_wrapper = LoadLibraryW(u"VX_BarcodeWrapper.dll");
    return m_wrapper;
}

FARPROC Terminal::Lookup(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return GetProcAddressW(module, vxsim::ToUtf16(name).c_str());
}

size_t Terminal::LogLines() const {
    size_t lines = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir + "/logs", ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        char buf[65536];
        // The last read of a file usually falls short and reports failure although it delivered
        // bytes, so gcount is checked as well. A file of 70000 bytes comes as 65536 and then 4464;
        // without the second test the tail's lines would be lost.
        while (in.read(buf, sizeof buf) || in.gcount() > 0)
            for (std::streamsize i = 0; i < in.gcount(); ++i) lines += buf[i] == '\n';
    }
    return lines;
}

void Pump() {
    MSG msg;
    // PeekMessageW does not wait, so this returns as soon as the queue is empty. Messages posted
    // by the handlers while it runs are taken too.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The folder comes from the running program's own link, so it does not depend on the working
// directory. If the link cannot be read the answer is an empty string.
std::string ProgramFolder() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

void AddPair(const std::string& library, const std::string& reference, double goal,
             const std::string& goalText, Time decide) {
    // The fields go by position and five strings stand side by side, so two of them exchanged
    // would still compile. The unused ones are passed as empty strings.
    Rows().push_back({Kind::Pair, library, "", reference, "", goalText, goal, decide});
}

void AddLimit(const std::string& path, const std::string& base, const std::string& limit,
              const std::string& counter, double goal, const std::string& goalText, Time decide) {
    Rows().push_back({Kind::Limit, path, base, limit, counter, goalText, goal, decide});
}

void AddLimitInPlace(const std::string& path, const std::string& base, const std::string& limit,
                     double goal, const std::string& goalText, Time decide) {
    Row row{Kind::Limit, path, base, limit, "", goalText, goal, decide};
    // The same base is taken from both sides. With path 130 ns, base 100 ns and limit 120 ns, the
    // path adds 30 and the limit 20, which gives a ratio of 1.5.
    row.limitBase = base;
    Rows().push_back(row);
}

void AddBound(const std::string& path, const std::string& base, const std::string& counter,
              double boundNs, const std::string& goalText, Time decide) {
    Rows().push_back({Kind::Bound, path, base, "", counter, goalText, boundNs, decide});
}

void AddSlope(const std::string& library, const std::string& reference, int from, int to,
              double goal, const std::string& goalText) {
    Row row{Kind::Slope, library, "", reference, "", goalText, goal, Time::Cpu};
    row.from = from;
    row.to = to;
    Rows().push_back(row);
}

void AddCount(const std::string& path, const std::string& counter, double below,
              const std::string& goalText) {
    // Time::Cpu only fills the field here, since a Count row is judged on its counter and not on a
    // time.
    Rows().push_back({Kind::Count, path, "", "", counter, goalText, below, Time::Cpu});
}

}  // namespace vxbench

namespace {

using vxbench::Human;
using vxbench::Time;

// The table: one line a row, the library's side, the reference's (or the
// limit's), the ratios, the goal and whether it is met.
class Table {
public:
    explicit Table(const std::map<std::string, vxbench::Times>& times) : m_times(times) {}
    bool allMet = true;
    int unmeasured = 0;  // rows with a goal that this run did not measure

    void Header(int64_t repetitions) const {
        std::printf(
            "\nGoals, from %s; wall-clock and CPU time per iteration, the time marked *\n"
            "decides. A limit row stands below the path it bounds; \"adds\" is what a\n"
            "path costs beyond its base.\n",
            repetitions > 1
                ? ("the median of " + std::to_string(repetitions) + " repetitions").c_str()
                : "one run (--benchmark_repetitions=N for medians)");
        // The column widths are repeated in Line and Count; change all three together or the table
        // no longer lines up.
        std::printf("%-70s %10s %10s %10s %10s %8s %8s  %-30s %s\n", "row", "lib wall", "lib cpu",
                    "ref wall", "ref cpu", "wall", "cpu", "goal", "result");
    }

    void Print(const vxbench::Row& row) {
        switch (row.kind) {
            case vxbench::Kind::Pair:
                return Pair(row);
            case vxbench::Kind::Limit:
                return Limit(row);
            case vxbench::Kind::Bound:
                return Bound(row);
            case vxbench::Kind::Slope:
                return Slope(row);
            case vxbench::Kind::Count:
                return Count(row);
        }
    }

private:
    const vxbench::Times* Find(const std::string& name) const {
        auto it = m_times.find(name);
        return it == m_times.end() ? nullptr : &it->second;
    }
    // A row with a goal that cannot be judged is not met either: the run
    // says how many there were rather than "every goal met".
    void Missing(const vxbench::Row& row, const std::string& label) {
        // Bound and Count rows are judged whatever their goal, the others only with a goal above
        // 0. A missing row that would merely have been shown is not counted as unmeasured.
        const bool judged =
            row.kind == vxbench::Kind::Bound || row.kind == vxbench::Kind::Count || row.goal > 0;
        if (judged) ++unmeasured;
        std::printf("%-70s %s\n", label.c_str(), "(not measured in this run)");
    }
    std::string Judge(double wallRatio, double cpuRatio, Time decide, double goal,
                      bool below = false) {
        // Returns before allMet is touched, so a row without a goal cannot fail the run.
        if (goal <= 0) return "shown";
        const auto fits = [&](double r) { return below ? r < goal : r <= goal; };
        // A decide value other than Wall and Cpu asks both ratios to fit. By default a ratio equal
        // to the goal is met.
        const bool met = decide == Time::Wall  ? fits(wallRatio)
                         : decide == Time::Cpu ? fits(cpuRatio)
                                               : fits(wallRatio) && fits(cpuRatio);
        allMet = allMet && met;
        return met ? "met" : "NOT met";
    }
    static std::string Ratio(double r, bool decides) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%.2fx%s", r, decides ? "*" : " ");
        return buf;
    }
    void Line(const std::string& label, const std::string& lw, const std::string& lc,
              const std::string& rw, const std::string& rc, double wallRatio, double cpuRatio,
              Time decide, const std::string& goalText, const std::string& result) {
        std::printf(
            "%-70s %10s %10s %10s %10s %8s %8s  %-30s %s\n", label.c_str(), lw.c_str(), lc.c_str(),
            rw.c_str(), rc.c_str(), Ratio(wallRatio, decide != Time::Cpu).c_str(),
            Ratio(cpuRatio, decide != Time::Wall).c_str(), goalText.c_str(), result.c_str());
    }
    // No counter named means a factor of 1, which leaves the limit as it is. A counter that is
    // named but absent gives 0, which Limit and Bound treat as not measured, so they do not divide
    // by it.
    double Counter(const vxbench::Times& t, const std::string& counter) const {
        if (counter.empty()) return 1;
        auto it = t.counters.find(counter);
        return it == t.counters.end() ? 0 : it->second;
    }

    void Pair(const vxbench::Row& row) {
        const std::string label = row.path + " vs " + row.reference;
        const vxbench::Times* l = Find(row.path);
        const vxbench::Times* r = Find(row.reference);
        if (!l || !r || r->wall <= 0 || r->cpu <= 0) return Missing(row, label);
        const double wall = l->wall / r->wall, cpu = l->cpu / r->cpu;
        Line(label, Human(l->wall), Human(l->cpu), Human(r->wall), Human(r->cpu), wall, cpu,
             row.decide, row.goal > 0 ? row.goalText : "-", Judge(wall, cpu, row.decide, row.goal));
    }

    // What the path costs, or adds to its base.
    bool Cost(const vxbench::Row& row, double* wall, double* cpu, const vxbench::Times** path) {
        const vxbench::Times* p = Find(row.path);
        const vxbench::Times* b = row.base.empty() ? nullptr : Find(row.base);
        // A base that is named but was not measured fails the row; otherwise the path's whole cost
        // would pass for what it adds.
        if (!p || (!row.base.empty() && !b)) return false;
        *wall = p->wall - (b ? b->wall : 0);
        *cpu = p->cpu - (b ? b->cpu : 0);
        *path = p;
        return true;
    }

    void Limit(const vxbench::Row& row) {
        const vxbench::Times* p = nullptr;
        double wall = 0, cpu = 0;
        const vxbench::Times* limit = Find(row.reference);
        // A limit measured in place is what its side adds to the base.
        vxbench::Times inPlace;
        if (!row.limitBase.empty()) {
            const vxbench::Times* limitBase = Find(row.limitBase);
            if (limit && limitBase) {
                inPlace = {limit->wall - limitBase->wall, limit->cpu - limitBase->cpu, {}};
                limit = &inPlace;
            } else {
                // Without its base the limit's whole cost would be compared with what the path
                // adds, so the row is given up as not measured.
                limit = nullptr;
            }
        }
        // This label serves only a row that cannot be measured. The fuller one below needs the
        // count, which is known only once the path has been found.
        std::string label =
            "  limit: " + row.reference + (row.counter.empty() ? "" : " x " + row.counter);
        label += row.base.empty() ? " (path)" : " (what it adds)";
        if (!Cost(row, &wall, &cpu, &p) || !limit || limit->wall <= 0 || limit->cpu <= 0)
            return Missing(row, label);
        const double count = Counter(*p, row.counter);
        char countText[32] = "";
        if (!row.counter.empty()) std::snprintf(countText, sizeof countText, " (%.2f)", count);
        // A base that is another side of the path's own benchmark is named
        // (":unwritten"); otherwise it is the reference of the row above.
        const size_t side = row.base.rfind(':');
        // For path "Read:lib" and base "Read:unwritten" the first five characters, colon included,
        // agree, so the label ends in " to :unwritten".
        const std::string to = side != std::string::npos && side > 0 &&
                                       row.path.compare(0, side + 1, row.base, 0, side + 1) == 0
                                   ? " to " + row.base.substr(side)
                                   : "";
        const std::string what =
            row.limitBase.empty()
                ? row.reference
                : row.reference + " less " + row.limitBase.substr(row.limitBase.rfind(':'));
        label = "  limit: " + what + (row.counter.empty() ? "" : " x " + row.counter) + countText +
                (row.base.empty() ? "" : ", vs what it adds" + to);
        if (count <= 0) return Missing(row, label);
        // The limit is scaled by how often the path does the counted thing: a path that adds 300
        // ns with a count of 3, against a limit of 80 ns, gives 300 / 240 = 1.25.
        const double wallRatio = wall / (count * limit->wall);
        const double cpuRatio = cpu / (count * limit->cpu);
        Line(label, Human(wall), Human(cpu), Human(count * limit->wall), Human(count * limit->cpu),
             wallRatio, cpuRatio, row.decide, row.goal > 0 ? row.goalText : "-",
             Judge(wallRatio, cpuRatio, row.decide, row.goal));
    }

    void Bound(const vxbench::Row& row) {
        const vxbench::Times* p = nullptr;
        double wall = 0, cpu = 0;
        std::string label = row.path + " adds to " + row.base + " a " + row.counter;
        if (!Cost(row, &wall, &cpu, &p)) return Missing(row, label);
        const double count = Counter(*p, row.counter);
        if (count <= 0) return Missing(row, label);
        wall /= count;
        cpu /= count;
        // The goal is already divided out here, so the row is judged against 1.0. An added 600 ns
        // over a count of 4 is 150 ns each; with a bound of 200 ns the ratio is 0.75.
        const double wallRatio = wall / row.goal, cpuRatio = cpu / row.goal;
        Line(label, Human(wall), Human(cpu), Human(row.goal), Human(row.goal), wallRatio, cpuRatio,
             row.decide, row.goalText, Judge(wallRatio, cpuRatio, row.decide, 1.0));
    }

    void Slope(const vxbench::Row& row) {
        // A side of a paired benchmark, NAME:SIDE, is NAME/ARG:SIDE.
        const auto at = [&](const std::string& name, int arg) {
            // The size goes before the side, as the reporter files it: "Read:lib" with 8 becomes
            // "Read/8:lib".
            const size_t side = name.find(':');
            const std::string size = "/" + std::to_string(arg);
            return Find(side == std::string::npos
                            ? name + size
                            : name.substr(0, side) + size + name.substr(side));
        };
        char label[160];
        std::snprintf(label, sizeof label, "%s per item %d->%d vs %s", row.path.c_str(), row.from,
                      row.to, row.reference.c_str());
        const vxbench::Times *lf = at(row.path, row.from), *lt = at(row.path, row.to);
        const vxbench::Times *rf = at(row.reference, row.from), *rt = at(row.reference, row.to);
        if (!lf || !lt || !rf || !rt) return Missing(row, label);
        const double items = row.to - row.from;
        // Taking the difference of two sizes cancels the cost that does not grow with the items:
        // 500 ns at 10 items and 2500 ns at 110 give 2000 / 100 = 20 ns an item.
        const double lw = (lt->wall - lf->wall) / items, lc = (lt->cpu - lf->cpu) / items;
        const double rw = (rt->wall - rf->wall) / items, rc = (rt->cpu - rf->cpu) / items;
        // Noise can make the reference's larger size look no dearer than the smaller one, and a
        // ratio to such a slope would mean nothing.
        if (rw <= 0 || rc <= 0) return Missing(row, label);
        Line(label, Human(lw), Human(lc), Human(rw), Human(rc), lw / rw, lc / rc, Time::Cpu,
             row.goalText, Judge(lw / rw, lc / rc, Time::Cpu, row.goal));
    }

    void Count(const vxbench::Row& row) {
        const std::string label = row.path + ": " + row.counter;
        const vxbench::Times* p = Find(row.path);
        // Checks that the counter exists rather than using Counter, because a count of 0 is a
        // valid result here and an absent counter is not.
        if (!p || !p->counters.count(row.counter)) return Missing(row, label);
        const double count = p->counters.at(row.counter);
        char value[32];
        std::snprintf(value, sizeof value, "%.0f", count);
        // Strictly below: with a goal of 10, 9 is met and 10 is not. The unrounded value is
        // judged, so a median of 9.6 prints as 10 and is still met.
        const bool met = count < row.goal;
        allMet = allMet && met;
        std::printf("%-70s %10s %10s %10s %10s %8s %8s  %-30s %s\n", label.c_str(), value, "", "",
                    "", "", "", row.goalText.c_str(), met ? "met" : "NOT met");
    }

    // Held by reference, so the map must outlive the table; main keeps it in the reporter.
    const std::map<std::string, vxbench::Times>& m_times;
};

// Takes the options of this program's own out of argv: --vx_save_times=FILE
// (write every benchmark's times) and --vx_times=TAG=FILE (read another
// build's times as NAME@TAG; given several times, all the files' together).
bool TakeOptions(int* argc, char** argv, std::string* save,
                 std::vector<std::pair<std::string, std::string>>* loads) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--vx_save_times=", 0) == 0) {
            *save = arg.substr(16);
        } else if (arg.rfind("--vx_times=", 0) == 0) {
            const std::string pair = arg.substr(11);
            // Split at the first "=", so a file name may contain more of them: "old=/tmp/a=b"
            // gives the tag "old" and the file "/tmp/a=b". An empty tag is refused.
            const size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "vx_bench: --vx_times takes TAG=FILE\n");
                return false;
            }
            loads->emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        } else {
            // Kept arguments move down over those taken out. kept does not pass i, so no argument
            // is overwritten before it has been read.
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string save;
    std::vector<std::pair<std::string, std::string>> loads;
    // Must come before the benchmark library sees the arguments, since ReportUnrecognizedArguments
    // would end the program over these options.
    if (!TakeOptions(&argc, argv, &save, &loads)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vxbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!save.empty()) {
        vxbench::SaveTimes(save, reporter.repetitionTimes);
        return 0;
    }
    // All files are read before TagTimes runs, so the repetitions of a tag given several files are
    // pooled into one median. An unreadable file is reported and the run goes on.
    std::map<std::string, std::vector<vxbench::Times>> samples;
    for (const auto& [tag, path] : loads)
        if (!vxbench::LoadTimes(tag, path, &samples))
            std::fprintf(stderr, "vx_bench: cannot read %s\n", path.c_str());
    vxbench::TagTimes(samples, &reporter.times);

    Table table(reporter.times);
    table.Header(reporter.repetitions);
    // Rows print in the order they were added, so a limit must be added right after the path it
    // bounds to stand below it.
    for (const vxbench::Row& row : vxbench::Rows()) table.Print(row);
    if (!table.allMet)
        std::printf("some goals not met\n");
    else if (table.unmeasured > 0)
        std::printf("every goal measured was met; %d rows with a goal were not measured\n",
                    table.unmeasured);
    else
        std::printf("every goal met\n");
    // The exit status is 0 even when goals are not met; a script has to read the printed result.
    return 0;
}
