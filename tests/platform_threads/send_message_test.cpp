// SendMessageW to a window of another thread: the procedure runs on the
// window's thread while the sender waits, the sender answers what is sent to
// its own windows meanwhile, and a window whose thread ends (or whose process
// ends) answers 0.
#include <atomic>

#include "../platform_windows/windows_fixture.h"
#include "threads_support.h"

namespace vxwin {
namespace {

using namespace std::chrono_literals;
using vxthreads::Latch;
using vxthreads::RunWithin;

constexpr UINT kAsk = WM_USER + 1;    // answered with 10 by the asking thread's window
constexpr UINT kRelay = WM_USER + 2;  // asks the window in wParam, answers that + 1

std::atomic<DWORD> g_askThread{0};
std::atomic<DWORD> g_relayThread{0};

LRESULT CALLBACK AskProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kAsk) {
        g_askThread = GetCurrentThreadId();
        return 10;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK RelayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kRelay) {
        g_relayThread = GetCurrentThreadId();
        HWND back = reinterpret_cast<HWND>(wParam);
        return back ? SendMessageW(back, kAsk, 0, 0) + 1 : 1;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

enum class Pump { GetMessage, PeekMessage };

class SendMessageTest : public PlatformTest, public ::testing::WithParamInterface<Pump> {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        g_askThread = 0;
        g_relayThread = 0;
    }

    // A thread with a relay window that pumps its queue (the way the
    // parameter says) until WM_QUIT.
    void StartOwner() {
        m_owner = std::thread([this] {
            m_window = MakeWindow(u"Relay", u"RelayClass", RelayProc);
            m_ownerId = GetCurrentThreadId();
            m_ready.Open();
            MSG msg;
            if (GetParam() == Pump::GetMessage) {
                while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
                return;
            }
            for (;;) {
                if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
                if (msg.message == WM_QUIT) return;
                DispatchMessageW(&msg);
            }
        });
        m_ready.Wait();
    }
    void StopOwner() {
        PostThreadMessageW(m_ownerId, WM_QUIT, 0, 0);
        m_owner.join();
    }

    std::thread m_owner;
    Latch m_ready;
    HWND m_window = nullptr;
    DWORD m_ownerId = 0;
};

TEST_P(SendMessageTest, RunsOnTheWindowsThreadWhileTheSenderAnswersItsOwnWindows) {
    RunWithin(20s, "a send to another thread's window", [&] {
        StartOwner();
        HWND mine = MakeWindow(u"Asker", u"AskClass", AskProc);
        // The owner's procedure sends back to the sender's window while the
        // sender still waits for it.
        EXPECT_EQ(SendMessageW(m_window, kRelay, reinterpret_cast<WPARAM>(mine), 0), 11);
        EXPECT_EQ(g_relayThread.load(), m_ownerId);
        EXPECT_EQ(g_askThread.load(), GetCurrentThreadId());
        EXPECT_EQ(SendMessageW(m_window, kRelay, 0, 0), 1);
        StopOwner();
    });
}

INSTANTIATE_TEST_SUITE_P(BothPumps, SendMessageTest,
                         ::testing::Values(Pump::GetMessage, Pump::PeekMessage),
                         [](const auto& info) {
                             return info.param == Pump::GetMessage ? "GetMessage" : "PeekMessage";
                         });

using SendToEndedThreadTest = PlatformTest;

// The window's thread ends without looking at its queue again: whether the
// message was already waiting or is sent after the end, the answer is 0.
TEST_F(SendToEndedThreadTest, AWindowWhoseThreadEndsAnswersZero) {
    RunWithin(20s, "a send to a window whose thread ends", [] {
        HWND window = nullptr;
        Latch made;
        std::thread owner([&] {
            window = MakeWindow(u"Gone", u"RelayClass", RelayProc);
            made.Open();
            std::this_thread::sleep_for(50ms);
        });
        made.Wait();
        EXPECT_EQ(SendMessageW(window, kRelay, 0, 0), 0);
        owner.join();
        EXPECT_EQ(SendMessageW(window, kRelay, 0, 0), 0);
        EXPECT_EQ(g_relayThread.load(), 0u);
    });
}

// The end of the process drops the window while the sender waits: the
// sender is answered 0 instead of waiting for good.
TEST_F(SendToEndedThreadTest, TheEndOfTheProcessAnswersAWaitingSender) {
    RunWithin(20s, "a send pending at the end of the process", [] {
        HWND window = nullptr;
        Latch made, release;
        std::thread owner([&] {
            window = MakeWindow(u"Busy", u"RelayClass", RelayProc);
            made.Open();
            release.Wait();  // never looks at its queue
        });
        made.Wait();
        LRESULT answer = -1;
        std::thread sender([&] { answer = SendMessageW(window, kRelay, 0, 0); });
        std::this_thread::sleep_for(50ms);
        vxsim::EndProcess();
        sender.join();
        EXPECT_EQ(answer, 0);
        release.Open();
        owner.join();
        EXPECT_EQ(g_relayThread.load(), 0u);
    });
}

}  // namespace
}  // namespace vxwin
