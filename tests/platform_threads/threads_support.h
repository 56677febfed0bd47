// Support for the platform's several-thread suites: a time-out around a
// scenario that could hang (a hang fails the test program instead of
// stopping the suite), and a latch.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/control.h"

namespace vxthreads {

// Runs the scenario on a thread of its own; if it has not finished within
// the time-out, the test program ends at once with a failure (a deadlocked
// thread cannot be joined or stopped). The watching thread stays out of the
// virtual clock meanwhile, so the scenario's threads run it alone.
inline void RunWithin(std::chrono::seconds timeout, const char* what,
                      const std::function<void()>& scenario) {
    vxsim::KeepThreadOutOfClock(true);
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread runner([&] {
        scenario();
        std::lock_guard<std::mutex> guard(mutex);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, timeout, [&] { return done; })) {
        std::fprintf(stderr, "FAILED: %s did not finish within %lld s (deadlock)\n", what,
                     static_cast<long long>(timeout.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    lock.unlock();
    runner.join();
    vxsim::KeepThreadOutOfClock(false);
}

// A one-shot latch between test threads, outside the platform.
class Latch {
public:
    void Open() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

}  // namespace vxthreads
