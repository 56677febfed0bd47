// The virtual clock with two threads: a signal ends a timed wait at the
// current virtual time, time moves only while every thread taking part waits
// (to the earliest end), and threads that wait or are kept out of the clock
// do not hold it back.
#include <functional>

#include "../platform_windows/windows_fixture.h"
#include "threads_support.h"

namespace vxwin {
namespace {

using namespace std::chrono_literals;
using vxthreads::Latch;
using vxthreads::RunWithin;

using ClockThreadsTest = PlatformTest;

TEST_F(ClockThreadsTest, ASignalEndsATimedWaitAtTheCurrentVirtualTime) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Latch joined;
    std::thread signaller([&] {
        GetTickCount();  // takes part from here on
        joined.Open();
        std::this_thread::sleep_for(50ms);  // running, outside the platform
        SetEvent(event);
    });
    joined.Wait();
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 0u);
    signaller.join();
    CloseHandle(event);
}

// A thread takes part from its first call, whichever it is: also one that
// answers at once without reaching the terminal (a call with a bad argument,
// a sleep of no time). Taking part, its later signal holds the wait back.
TEST_F(ClockThreadsTest, AThreadTakesPartFromAnyFirstCall) {
    struct Case {
        const char* name;
        std::function<void()> first;
    };
    const Case cases[] = {
        {"Sleep(0)", [] { Sleep(0); }},
        {"GetTickCount", [] { GetTickCount(); }},
        {"PeekMessageW without a message record",
         [] { PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE); }},
        {"DispatchMessageW(NULL)", [] { DispatchMessageW(nullptr); }},
        {"TranslateMessage(NULL)", [] { TranslateMessage(nullptr); }},
        {"LoadIconW", [] { LoadIconW(nullptr, nullptr); }},
        {"GetStockObject of no object", [] { GetStockObject(-1); }},
        {"NKDbgPrintfW(NULL)", [] { NKDbgPrintfW(nullptr); }},
        {"OutputDebugStringW(NULL)", [] { OutputDebugStringW(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        Latch called;
        std::thread signaller([&] {
            SetLastError(0);  // does not count
            c.first();
            called.Open();
            std::this_thread::sleep_for(50ms);  // running, outside the platform
            SetEvent(event);
        });
        called.Wait();
        DWORD start = GetTickCount();
        EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
        EXPECT_EQ(GetTickCount() - start, 0u);
        signaller.join();
        CloseHandle(event);
    }
}

TEST_F(ClockThreadsTest, TimeMovesWhenEveryThreadWaitsToTheEarliestEnd) {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Latch joined;
    std::vector<DWORD> other;
    std::thread sleeper([&] {
        other.push_back(GetTickCount());
        joined.Open();
        Sleep(100);
        other.push_back(GetTickCount());
        Sleep(1000);
        other.push_back(GetTickCount());
        SetEvent(done);
    });
    joined.Wait();
    Sleep(700);  // ends between the other thread's two sleeps
    EXPECT_EQ(GetTickCount(), 700u);
    EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount(), 1100u);
    sleeper.join();
    EXPECT_EQ(other, (std::vector<DWORD>{0, 100, 1100}));
    CloseHandle(done);
}

// A long sleep ends at once when the only other thread waits without a
// time-out or is kept out of the clock (were it counted as running, the
// sleep would last its whole time in real time).
TEST_F(ClockThreadsTest, WaitingAndExcludedThreadsDoNotHoldTheClockBack) {
    struct Case {
        const char* name;
        std::function<void(Latch& ready, HANDLE release)> other;
    };
    const Case cases[] = {
        {"in an infinite wait",
         [](Latch& ready, HANDLE release) {
             ready.Open();
             WaitForSingleObject(release, INFINITE);
         }},
        {"in GetMessageW",
         [](Latch& ready, HANDLE) {
             MSG msg;
             PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
             ready.Open();
             while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
             }
         }},
        {"kept out of the clock",
         [](Latch& ready, HANDLE release) {
             vxsim::KeepThreadOutOfClock();
             GetTickCount();
             ready.Open();
             WaitForSingleObject(release, INFINITE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        RunWithin(20s, c.name, [&] {
            Latch ready;
            DWORD otherId = 0;
            std::thread other([&] {
                otherId = GetCurrentThreadId();
                c.other(ready, release);
            });
            ready.Wait();
            DWORD start = GetTickCount();
            Sleep(600000);
            EXPECT_EQ(GetTickCount() - start, 600000u);
            SetEvent(release);
            PostThreadMessageW(otherId, WM_QUIT, 0, 0);
            other.join();
        });
        CloseHandle(release);
    }
}

}  // namespace
}  // namespace vxwin
