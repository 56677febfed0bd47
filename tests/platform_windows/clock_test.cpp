// The clock, sleeps, events and timed waits, under the virtual clock (exact
// durations) and in real time with small durations (results only).
#include <thread>

#include "windows_fixture.h"

namespace vxwin {
namespace {

class ClockTest : public PlatformTest, public ::testing::WithParamInterface<vxsim::ClockMode> {
protected:
    void SetUp() override {
        Recorder::Get().Take();
        vxsim::Profile profile = VirtualProfile();
        profile.clock = GetParam();
        Start(profile);
    }
    bool Virtual() const { return GetParam() == vxsim::ClockMode::Virtual; }
    // Under the virtual clock, the time a call took is exact.
    void ExpectTook(DWORD start, DWORD milliseconds) {
        if (Virtual()) {
            EXPECT_EQ(GetTickCount() - start, milliseconds);
        }
    }
};

TEST_P(ClockTest, ModeFollowsTheProfile) {
    EXPECT_EQ(vxsim::VirtualClock(), Virtual());
    if (Virtual()) {
        EXPECT_EQ(GetTickCount(), 0u);  // the terminal starts its clock at 0
    }
}

TEST_P(ClockTest, SleepTakesItsTime) {
    DWORD start = GetTickCount();
    Sleep(15);
    ExpectTook(start, 15);
    start = GetTickCount();
    Sleep(0);
    ExpectTook(start, 0);
}

TEST_P(ClockTest, TimedWaitExpires) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    ExpectTook(start, 20);
    start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ExpectTook(start, 0);
    CloseHandle(event);
}

TEST_P(ClockTest, WaitOnASignalledEventReturnsAtOnceAndResetsIt) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(SetEvent(event));
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(event, 1000), WAIT_OBJECT_0);
    ExpectTook(start, 0);
    EXPECT_EQ(WaitForSingleObject(event, 5), WAIT_TIMEOUT);  // automatic reset

    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 5), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 5), WAIT_OBJECT_0);  // stays set
    ASSERT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 5), WAIT_TIMEOUT);
    CloseHandle(event);
    CloseHandle(manual);
}

// A wait that another thread's signal ends: in real time a long time-out,
// under the virtual clock an infinite wait (a timed one would take its whole
// time at once).
TEST_P(ClockTest, WaitEndsAtTheSignalOfAnotherThread) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SetEvent(event);
    });
    EXPECT_EQ(WaitForSingleObject(event, Virtual() ? INFINITE : 10000), WAIT_OBJECT_0);
    signaller.join();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST_P(ClockTest, EmptyPeekYieldsOneMillisecond) {
    MSG msg;
    DWORD start = GetTickCount();
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    ExpectTook(start, 1);
    PostMessageW(nullptr, WM_USER, 0, 0);
    start = GetTickCount();
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    ExpectTook(start, 0);
}

TEST_P(ClockTest, TickCountWrapsAt32Bits) {
    vxsim::SetTickCount(0xFFFFFFF0u);
    DWORD start = GetTickCount();
    Sleep(0x20);
    DWORD now = GetTickCount();
    if (Virtual()) {
        EXPECT_EQ(now, 0x10u);
    } else {
        EXPECT_LT(now, 0x10000000u);  // past the wrap, whatever the sleep took
    }
    EXPECT_GE(now - start, 0x20u - (Virtual() ? 0 : 1));  // unsigned difference survives
}

INSTANTIATE_TEST_SUITE_P(BothClocks, ClockTest,
                         ::testing::Values(vxsim::ClockMode::Virtual, vxsim::ClockMode::Real),
                         [](const auto& info) {
                             return info.param == vxsim::ClockMode::Virtual ? "Virtual" : "Real";
                         });

using EventTest = PlatformTest;

TEST_F(EventTest, NamedEventsAreSharedAndLiveWhileAHandleIsOpen) {
    SetLastError(0xdeadbeef);
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, u"Shared");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateEventW(nullptr, TRUE, TRUE, u"Shared");  // opens; keeps auto reset
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE other = CreateEventW(nullptr, FALSE, FALSE, u"shared");  // names are case-sensitive
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);

    SetEvent(second);
    CloseHandle(first);  // still open through the second handle: the signal stays
    HANDLE again = CreateEventW(nullptr, FALSE, FALSE, u"Shared");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    CloseHandle(second);
    CloseHandle(again);

    SetEvent(other);
    CloseHandle(other);  // the last handle: the event is gone with its signal
    HANDLE fresh = CreateEventW(nullptr, FALSE, FALSE, u"shared");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
    CloseHandle(fresh);
}

TEST_F(EventTest, SignalWaitEventKeepsTheEventForALaterOpen) {
    vxsim::SignalWaitEvent();
    auto handles = vxsim::Handles();
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0].kind, "event");
    EXPECT_EQ(handles[0].name, u"WaitEvent");
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"WaitEvent");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(event, 100), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 0u);
    EXPECT_EQ(WaitForSingleObject(event, 100), WAIT_TIMEOUT);
    vxsim::SignalWaitEvent();  // the terminal's handle is reused, not another opened
    EXPECT_EQ(vxsim::Handles().size(), 2u);
    EXPECT_EQ(WaitForSingleObject(event, 100), WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST_F(EventTest, WaitOnAnInvalidHandleFails) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(uintptr_t{0x7777}), 10), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_EQ(GetTickCount(), 0u);
}

}  // namespace
}  // namespace vxwin
