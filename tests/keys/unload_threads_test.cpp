// The library freed on one thread while another thread opened it: the
// platform never calls into the unloaded library again (its window is
// destroyed on its own thread at that thread's next call, and the debug
// console says so), and the keys set before the first open stay with the
// thread that set them, as the public header's thread rules say.
#include <thread>

#include "keys_support.h"
#include "threads_support.h"

namespace keystest {
namespace {

using vxthreads::Latch;

class UnloadThreadsTest : public KeysTest {
protected:
    // A worker opens the scanner and sets key 0xD0 on the library's window,
    // takes the key's press off its queue; the main thread then frees the
    // library, and the worker dispatches the press.
    void WorkerOpensMainFrees() {
        Boot(kCE5VX3);
        vxsim::KeepThreadOutOfClock();  // the worker runs the open's pauses alone
        Latch taken, freed;
        MSG msg{};
        BOOL peeked = FALSE;
        LRESULT answer = -1;
        BOOL windowLeft = TRUE;
        std::thread worker([&] {
            EXPECT_EQ(Open(), 1);
            SetVX3({1, 0, 0, 0});
            vxsim::PressKey(0xD0);
            peeked = PeekMessageW(&msg, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE);
            taken.Open();
            freed.Wait();
            answer = DispatchMessageW(&msg);
            windowLeft = IsWindow(msg.hwnd);
        });
        taken.Wait();
        UnloadWrapper();
        freed.Open();
        worker.join();

        EXPECT_TRUE(peeked);
        EXPECT_EQ(answer, 0);
        EXPECT_FALSE(windowLeft);
        EXPECT_EQ(MsgWindow(), nullptr);
        for (const vxsim::HotKeyInfo& key : vxsim::HotKeys()) EXPECT_NE(key.hwnd, msg.hwnd);
        EXPECT_EQ(Count(Console(),
                        "its window procedure lay in VX_BarcodeWrapper_diag.dll, "
                        "which was unloaded"),
                  1)
            << Console();
    }
};

TEST_F(UnloadThreadsTest, AWindowOfAnUnloadedLibraryIsNeverCalledAndGoesWithItsThreadsNextCall) {
    // A call into the unmapped library would end the program with a signal:
    // the scenario runs in a program of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WorkerOpensMainFrees();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Keys set before the first open are registered for the queue of the thread
// that set them; an unload on another thread cannot take them down, and
// after an open on the main thread their presses still go to that queue.
TEST_F(UnloadThreadsTest, KeysSetOnAWorkerBeforeTheFirstOpenStayWithTheWorker) {
    Boot(kCE5VX3);
    DWORD workerId = 0;
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        SetVX3({1, 0, 0, 0});
    });
    worker.join();
    UnloadWrapper();
    std::vector<vxsim::HotKeyInfo> keys = vxsim::HotKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].vk, 0xD0u);
    EXPECT_EQ(keys[0].hwnd, nullptr);
    EXPECT_EQ(keys[0].threadId, workerId);

    ASSERT_NE(LoadWrapper(), nullptr);
    ASSERT_EQ(Open(), 1);
    vxsim::ClearJournal();
    Press(0xD0);
    for (const vxsim::JournalEntry& entry : vxsim::Journal())
        EXPECT_EQ(entry.entry.find("ScanStart"), std::string::npos) << entry.entry;
    EXPECT_EQ(Close(), 1);
}

}  // namespace
}  // namespace keystest
