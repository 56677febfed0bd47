// The relay trace under several threads: calls recorded at once on each,
// while another thread reads what memory keeps. Each call is numbered once,
// kept once and written as one whole line.
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "threads_support.h"
#include "vx_test.h"

namespace relaythreads {
namespace {

using namespace std::chrono_literals;

// Several threads, released together by a latch, make the same platform call while a reader polls
// the kept entries. After all have been joined, the entries are checked for numbering and
// per-thread counts, then formatted and compared with the log on disk.
class RelayThreadsTest : public vxtest::EmptyTerminalTest {};

TEST_F(RelayThreadsTest, CallsOfSeveralThreadsAreNumberedKeptAndWrittenOnce) {
    constexpr size_t kThreads = 4;
    constexpr size_t kCalls = 1500;
    vxthreads::RunWithin(60s, "the relay under four threads", [&] {
        vxsim::SetRelay(vxsim::RelayMode::All);
        vxsim::ClearRelay();
        std::atomic<bool> done{false};
        std::thread reader([&] {
            while (!done.load()) {
                vxsim::Relay();
                std::this_thread::sleep_for(1ms);
            }
        });
        vxthreads::Latch start;
        std::vector<std::thread> threads;
        for (size_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                vxsim::KeepThreadOutOfClock();
                start.Wait();
                for (size_t i = 0; i < kCalls; ++i) GetTickCount();
            });
        start.Open();
        for (std::thread& thread : threads) thread.join();
        // Set only after the callers have ended, so the reader polls during the whole run, and
        // before its join, which would otherwise never return.
        done = true;
        reader.join();
        vxsim::SetRelay(vxsim::RelayMode::Off);
    });

    const std::vector<vxsim::RelayEntry> kept = vxsim::Relay();
    // Stops the test on a wrong count (4 * 1500 = 6000 expected), so the set dereferenced below is
    // not empty.
    ASSERT_EQ(kept.size(), kThreads * kCalls);
    std::set<uint64_t> numbers;
    std::map<DWORD, size_t> perThread;
    std::vector<std::string> lines;
    for (const vxsim::RelayEntry& e : kept) {
        numbers.insert(e.seq);
        ++perThread[e.thread];
        EXPECT_EQ(e.function, "GetTickCount");
        lines.push_back(vxsim::FormatRelayEntry(e));
    }
    EXPECT_EQ(numbers.size(), kept.size());
    // With no duplicates, a span equal to the count means no gaps: 11 to 6010 gives 6000, whatever
    // the first number.
    EXPECT_EQ(*numbers.rbegin() - *numbers.begin() + 1, kept.size());
    EXPECT_EQ(perThread.size(), kThreads);
    for (const auto& [thread, calls] : perThread) EXPECT_EQ(calls, kCalls) << thread;

    const std::string log = vxtest::ReadHostFile(m_dir.path() + "/logs/relay.log");
    std::vector<std::string> logged;
    // Text after the last newline is dropped, so an unfinished line fails the comparison.
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        logged.push_back(log.substr(at, end - at));
    // Sorting ignores the order of lines but keeps duplicates, so a line written twice still
    // shows.
    std::sort(lines.begin(), lines.end());
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, lines);
}

}  // namespace
}  // namespace relaythreads
