// The terminal stopped while eight threads use it: one dispatches scan keys
// and reads into the library, two press keys, two read the relay, the
// journal and the console, two are clients of the control channel, and the
// eighth stops the terminal while the library's window procedure runs a
// read's callback. The stop waits for that call to return; afterwards every
// thread finds its calls refused and ends. Run under ThreadSanitizer too.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "VX_BarcodeWrapper.h"
#include "platform/channel.h"
#include "threads_support.h"
#include "vx_test.h"

namespace {

using namespace std::chrono_literals;
using vxthreads::Latch;
using vxthreads::RunWithin;

constexpr UINT kScanKey = 0xD0;  // the first VX3 scan key of a VX5

std::atomic<int> g_reads{0};
std::atomic<bool> g_holdCallback{false};
Latch* g_insideCallback = nullptr;

// The read callback, inside the library's window procedure: once asked, it
// stays in the call a while, so that the stop comes while the library runs.
void ReadCallback(intptr_t) {
    ++g_reads;
    if (g_holdCallback.exchange(false)) {
        g_insideCallback->Open();
        std::this_thread::sleep_for(200ms);
    }
}

// One connection to the control channel, a few requests; false once the
// channel is gone (the terminal stopped).
bool ChannelRound(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // A connection the stop cuts short never holds its client for good.
    const timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    const std::string requests = "press 0xD0\nrelease 0xD0\nkeys\nidle 0\n";
    send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
    std::string replies;
    char buffer[256];
    ssize_t n;
    while (std::count(replies.begin(), replies.end(), '\n') < 4 &&
           (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        replies.append(buffer, static_cast<size_t>(n));
    close(fd);
    return true;
}

class StopStressTest : public vxtest::TerminalTest {
protected:
    void Scenario() {
        vxsim::TerminalSetup setup;  // WCE 6.0, VX5, SE4500
        setup.profile.relay = vxsim::RelayMode::Modules;
        StartTerminal(setup);
        ASSERT_NE(LoadWrapper(), nullptr);
        const std::string channel = vxsim::ChannelSocketPath(vxsim::TerminalDir());
        vxsim::ViewEntry code;
        code.symbology = "QR";
        code.text = u"stress";
        vxsim::PutInView(code);
        // Only the dispatching thread runs the virtual clock: the open's
        // pauses pass at once.
        vxsim::KeepThreadOutOfClock();
        Latch opened, inside;
        g_insideCallback = &inside;
        std::atomic<bool> stopped{false};
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            EXPECT_EQ(VX_CALL(VXBarcodeOpen)(), 1);
            VX_CALL(VXBarcodeSetCallback)(ReadCallback);
            VX3_SCANKEY keys = {{1, 0, 0, 0}};
            EXPECT_EQ(VX_CALL(VXBarcodeSetVX3ScanKey)(keys), 1);
            opened.Open();
            // The library is not called directly again: the stop frees it.
            MSG msg;
            for (;;) {
                if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    DispatchMessageW(&msg);
                } else if (GetLastError() == ERROR_NOT_READY) {
                    break;
                }
            }
        });
        opened.Wait();
        auto loop = [&](auto round) {
            threads.emplace_back([&, round] {
                vxsim::KeepThreadOutOfClock();
                while (!stopped.load()) round();
            });
        };
        for (int i = 0; i < 2; ++i)
            loop([] {
                vxsim::PressKey(kScanKey);
                vxsim::ReleaseKey(kScanKey);
                std::this_thread::sleep_for(5ms);
            });
        loop([] {
            vxsim::Relay();
            std::this_thread::sleep_for(1ms);
        });
        loop([] {
            vxsim::Journal();
            vxsim::ConsoleText();
            std::this_thread::sleep_for(1ms);
        });
        for (int i = 0; i < 2; ++i)
            loop([&] {
                ChannelRound(channel);
                std::this_thread::sleep_for(2ms);
            });

        while (g_reads.load() < 5) std::this_thread::sleep_for(1ms);
        g_holdCallback = true;
        inside.Wait();
        vxsim::StopTerminal();  // while the callback runs in the library
        stopped = true;
        for (std::thread& thread : threads) thread.join();
        EXPECT_FALSE(vxsim::TerminalRunning());
        EXPECT_TRUE(vxsim::Modules().empty());
        vxsim::KeepThreadOutOfClock(false);
    }
};

TEST_F(StopStressTest, StoppingWhileAnotherThreadRunsTheLibraryWaitsForIt) {
    // A return into the unloaded library would end the program with a
    // signal: the scenario runs in a program of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunWithin(60s, "the stop under eight threads", [&] { Scenario(); });
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
