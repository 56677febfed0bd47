// Window classes, windows and the per-thread message queues, checked as
// tables of posted and dispatched messages.
#include <condition_variable>
#include <stdexcept>
#include <thread>

#include "windows_fixture.h"

namespace vxwin {
namespace {

using MessageTest = PlatformTest;

// Posts, takes and dispatches messages and compares two records of them: Pump returns what it took
// from the calling thread's queue, and the Recorder holds what the recording window procedure
// received. Taking the Recorder's list empties it, so each comparison covers only what came since
// the last one. Tests with a second thread create its window on that thread, because a window's
// messages go to the queue of the thread that made it. Where the order between threads matters, a
// step counter under a mutex lets one side wait for the other.
constexpr UINT kMsg = WM_USER + 1;

TEST_F(MessageTest, QueuesBelongToTheirThreadAndPmRemoveTakesTheMessage) {
    HWND a = MakeWindow(u"A");
    HWND b = MakeWindow(u"B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    HWND other = nullptr;
    std::mutex mutex;
    std::condition_variable cv;
    int step = 0;
    std::vector<Received> otherTaken;
    std::thread worker([&] {
        // Written before step becomes 1 under the mutex, so the main thread sees the finished
        // handle once its own wait ends.
        other = MakeWindow(u"Other");
        {
            std::lock_guard<std::mutex> guard(mutex);
            step = 1;
        }
        cv.notify_all();
        std::unique_lock<std::mutex> lock(mutex);
        // The condition on step covers both a wake-up without cause and a notify sent before this
        // wait began.
        cv.wait(lock, [&] { return step == 2; });
        otherTaken = Pump();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return step == 1; });
    }
    ASSERT_TRUE(PostMessageW(a, kMsg, 1, 10));
    ASSERT_TRUE(PostMessageW(other, kMsg, 2, 20));
    ASSERT_TRUE(PostMessageW(b, kMsg, 3, 30));
    ASSERT_TRUE(PostMessageW(nullptr, kMsg, 4, 40));  // the calling thread's own queue

    // PM_NOREMOVE looks without taking; a window filter skips other windows.
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, a);
    ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    // kMsg is WM_USER + 1, just below the range, so the peek finds nothing although the queue
    // still holds three messages.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 9, PM_NOREMOVE));

    std::vector<Received> expectedTaken = {
        {a, kMsg, 1, 10}, {b, kMsg, 3, 30}, {nullptr, kMsg, 4, 40}};
    // The earlier peeks removed nothing, so all three messages are still here, in posting order.
    // The one for the other thread's window does not appear.
    EXPECT_EQ(Pump(), expectedTaken);
    // A thread message has no window procedure to reach.
    std::vector<Received> expectedDispatched = {{a, kMsg, 1, 10}, {b, kMsg, 3, 30}};
    EXPECT_EQ(Recorder::Get().Take(), expectedDispatched);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    {
        // The worker is released only now, so its message was still waiting while this thread's
        // queue was found empty.
        std::lock_guard<std::mutex> guard(mutex);
        step = 2;
    }
    cv.notify_all();
    // The join comes before otherTaken is read, since the worker fills it without holding the lock
    // for the reader.
    worker.join();
    EXPECT_EQ(otherTaken, (std::vector<Received>{{other, kMsg, 2, 20}}));
    EXPECT_EQ(Recorder::Get().Take(), (std::vector<Received>{{other, kMsg, 2, 20}}));
}

TEST_F(MessageTest, PostsFromAnotherThreadArriveInOrder) {
    HWND window = MakeWindow(u"Target");
    std::vector<Received> workerOwn;
    std::thread worker([&] {
        for (WPARAM i = 1; i <= 3; ++i) PostMessageW(window, kMsg, i, 0);
        PostMessageW(nullptr, kMsg, 99, 0);  // the worker's queue, not the window's
        // The pump runs on the thread that posted, and it finds only the message posted without a
        // window. The three for the window wait in the queue of the thread that made it.
        workerOwn = Pump();
    });
    worker.join();
    EXPECT_EQ(workerOwn, (std::vector<Received>{{nullptr, kMsg, 99, 0}}));
    std::vector<Received> expected = {
        {window, kMsg, 1, 0}, {window, kMsg, 2, 0}, {window, kMsg, 3, 0}};
    EXPECT_EQ(Pump(), expected);
    EXPECT_EQ(Recorder::Get().Take(), expected);
}

LRESULT CALLBACK AnswerSeven(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Any value but 0 would do: DefWindowProcW answers 0, so a 7 can only have come through from
    // this procedure.
    if (msg == kMsg) return 7;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK Throwing(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only kMsg throws. The messages of the window's creation get the default answer, so the
    // window can be made.
    if (msg == kMsg) throw std::runtime_error("window procedure failed");
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(MessageTest, DispatchReachesTheWindowsOwnProcedure) {
    HWND recording = MakeWindow(u"R");
    HWND seven = MakeWindow(u"S", u"SevenClass", AnswerSeven);
    HWND throwing = MakeWindow(u"T", u"ThrowingClass", Throwing);
    // This message is built by hand and never queued: dispatch goes by the window and message in
    // the structure.
    MSG msg{seven, kMsg, 0, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageW(&msg), 7);
    msg.hwnd = recording;
    EXPECT_EQ(DispatchMessageW(&msg), 0);  // DefWindowProcW's answer
    msg.hwnd = throwing;
    EXPECT_EQ(DispatchMessageW(&msg), 0);  // the exception stops at the dispatch
    // Three dispatches leave one entry, since the other two procedures do not record.
    EXPECT_EQ(Recorder::Get().Take(), (std::vector<Received>{{recording, kMsg, 0, 0}}));
    EXPECT_EQ(SendMessageW(seven, kMsg, 0, 0), 7);

    // DefWindowProcW answers 0 and closes a window on WM_CLOSE.
    EXPECT_EQ(DefWindowProcW(recording, kMsg, 1, 2), 0);
    EXPECT_TRUE(IsWindow(recording));
    EXPECT_EQ(DefWindowProcW(recording, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(recording));
}

TEST_F(MessageTest, DestroyedWindowLosesItsQueuedMessages) {
    HWND keep = MakeWindow(u"Keep");
    HWND gone = MakeWindow(u"Gone");
    PostMessageW(gone, kMsg, 1, 0);
    // A text message is dropped as well as a plain one, while the later message for the other
    // window stays in the queue.
    vxsim::PostTextMessage(gone, kMsg, 2, u"dropped with the window");
    PostMessageW(keep, kMsg, 3, 0);
    EXPECT_TRUE(DestroyWindow(gone));
    EXPECT_EQ(Pump(), (std::vector<Received>{{keep, kMsg, 3, 0}}));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(PostMessageW(gone, kMsg, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(DestroyWindow(gone));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

std::u16string g_seenText;
LRESULT CALLBACK ReadsText(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Copies the text while the procedure runs, because the pointer in lParam is not kept valid
    // after the dispatch.
    if (msg == kMsg) g_seenText = reinterpret_cast<const char16_t*>(lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The text stays alive after PeekMessageW took the message off the queue, up
// to its dispatch (AddressSanitizer would see a read of freed memory).
TEST_F(MessageTest, PostedTextLivesUntilItsMessageIsDispatched) {
    HWND window = MakeWindow(u"Text", u"TextClass", ReadsText);
    std::u16string text = u"0123456789";
    ASSERT_TRUE(vxsim::PostTextMessage(window, kMsg, 5, text));
    // Changes the caller's string while the message is still queued: reading the old digits
    // afterwards shows that the post made its own copy.
    text.assign(u"changed after posting");
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(msg.lParam)), u"0123456789");
    DispatchMessageW(&msg);
    EXPECT_EQ(g_seenText, u"0123456789");
    EXPECT_FALSE(vxsim::PostTextMessage(reinterpret_cast<HWND>(uintptr_t{0x99}), kMsg, 0, u"x"));
}

// A procedure gets only the message's separate values, so the structure to dispatch again is
// reached through this global.
MSG g_dispatchedAgain;
LRESULT CALLBACK DispatchesItsMessageAgain(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Ends the recursion: the outer call sets the flag, the inner one sees it and goes straight to
    // DefWindowProcW. Without it the procedure would dispatch to itself without end.
    static bool inner = false;
    if (msg == kMsg && !inner) {
        inner = true;
        DispatchMessageW(&g_dispatchedAgain);
        inner = false;
        // Read after the inner dispatch on purpose: if that dispatch had released the text, this
        // pointer would be dangling.
        g_seenText = reinterpret_cast<const char16_t*>(lParam);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A procedure that dispatches its own message again still reads the text
// once the inner dispatch has returned: the text lives until the outer
// dispatch ends.
TEST_F(MessageTest, PostedTextOutlivesADispatchOfItsMessageFromItsProcedure) {
    HWND window = MakeWindow(u"Again", u"AgainClass", DispatchesItsMessageAgain);
    ASSERT_TRUE(vxsim::PostTextMessage(window, kMsg, 5, u"read after the inner dispatch"));
    ASSERT_TRUE(PeekMessageW(&g_dispatchedAgain, nullptr, 0, 0, PM_REMOVE));
    // Another test may have left text here, so it is emptied to make the comparison depend on this
    // dispatch.
    g_seenText.clear();
    DispatchMessageW(&g_dispatchedAgain);
    EXPECT_EQ(g_seenText, u"read after the inner dispatch");
}

TEST_F(MessageTest, ClassesAreRegisteredPerNameAndInstance) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = TestInstance();
    wc.lpszClassName = u"Twice";
    EXPECT_NE(RegisterClassW(&wc), 0);
    struct Case {
        const char16_t* name;
        HINSTANCE instance;
        bool registers;
    } cases[] = {
        {u"Twice", TestInstance(), false},
        {u"TWICE", TestInstance(), false},  // class names ignore case
        {u"Twice", reinterpret_cast<HINSTANCE>(uintptr_t{0x4000}), true},
        {u"Other", TestInstance(), true},
    };
    // The rows build on each other and on the registration above, so their order counts.
    for (const auto& c : cases) {
        wc.lpszClassName = c.name;
        wc.hInstance = c.instance;
        SetLastError(0xdeadbeef);
        EXPECT_EQ(RegisterClassW(&wc) != 0, c.registers) << vxsim::ToUtf8(c.name);
        // A registration that succeeds leaves the last error as it was, so the marker value is
        // expected to survive.
        EXPECT_EQ(GetLastError(), c.registers ? 0xdeadbeef : ERROR_CLASS_ALREADY_EXISTS);
    }
    // The three are Twice under the test's instance, Twice under 0x4000, and Other. The two
    // refused rows added nothing.
    EXPECT_EQ(vxsim::Classes().size(), 3u);

    // A window finds its class only under the instance it was registered for.
    SetLastError(0xdeadbeef);
    // The name Other is registered, but only under the test's instance, so this creation under
    // 0x4000 finds no class.
    EXPECT_EQ(CreateWindowExW(0, u"Other", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                              reinterpret_cast<HINSTANCE>(uintptr_t{0x4000}), nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(MessageTest, ClassWithAWindowCannotBeUnregistered) {
    HWND window = MakeWindow(nullptr, u"Busy");
    ASSERT_NE(window, nullptr);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(UnregisterClassW(u"Busy", TestInstance()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    EXPECT_TRUE(DestroyWindow(window));
    // The lower-case spelling removes the class, so the next call fails for want of a class and no
    // longer because of a window.
    EXPECT_TRUE(UnregisterClassW(u"busy", TestInstance()));
    EXPECT_FALSE(UnregisterClassW(u"Busy", TestInstance()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    EXPECT_TRUE(vxsim::Classes().empty());
}

TEST_F(MessageTest, ArmedFaultsFailTheNextRegistrationAndCreation) {
    vxsim::FailNext(vxsim::Fault::RegisterClass, ERROR_NOT_ENOUGH_MEMORY);
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = TestInstance();
    wc.lpszClassName = u"Faulty";
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    // The same structure registers now: the fault applied to one call, and the failed attempt left
    // no class behind to collide with.
    EXPECT_NE(RegisterClassW(&wc), 0);

    vxsim::FailNext(vxsim::Fault::CreateWindow, ERROR_OUTOFMEMORY);
    EXPECT_EQ(MakeWindow(u"x", u"Faulty"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OUTOFMEMORY));
    EXPECT_NE(MakeWindow(u"x", u"Faulty"), nullptr);
}

LRESULT CALLBACK RefusesCreate(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        auto create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Answering -1 to WM_CREATE makes the creation fail, while 0 lets it go on. The title is
        // read without a null check, so windows of this class need one.
        return std::u16string(create->lpszName) == u"refuse" ? -1 : 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(MessageTest, WmCreateSeesTheCreationAndCanRefuseIt) {
    EXPECT_NE(MakeWindow(u"accept", u"Picky", RefusesCreate), nullptr);
    EXPECT_EQ(MakeWindow(u"refuse", u"Picky", RefusesCreate), nullptr);
    // Only the accepted window is listed: the refused one was removed again and not left half
    // made.
    EXPECT_EQ(vxsim::Windows().size(), 1u);
}

TEST_F(MessageTest, FindWindowFindsWindowsOfOtherThreads) {
    std::mutex mutex;
    std::condition_variable cv;
    int step = 0;
    HWND workerWindow = nullptr;
    DWORD workerThread = 0;
    std::vector<Received> workerTaken;
    std::thread worker([&] {
        workerWindow = MakeWindow(u"Worker Window");
        workerThread = GetCurrentThreadId();
        {
            std::lock_guard<std::mutex> guard(mutex);
            step = 1;
        }
        cv.notify_all();
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return step == 2; });
        workerTaken = Pump();
        DestroyWindow(workerWindow);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return step == 1; });
    }
    // The title is matched whole but without regard to case, so the lower-case spelling finds the
    // window and the shorter "Worker" below does not.
    HWND found = FindWindowW(nullptr, u"worker window");
    EXPECT_EQ(found, workerWindow);
    // A null argument matches anything. When both are given both must match, so the unknown class
    // fails despite the right title.
    EXPECT_EQ(FindWindowW(u"RecordingWindow", nullptr), workerWindow);
    EXPECT_EQ(FindWindowW(u"NoSuchClass", u"Worker Window"), nullptr);
    EXPECT_EQ(FindWindowW(nullptr, u"Worker"), nullptr);  // the whole title
    auto windows = vxsim::Windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].threadId, workerThread);
    EXPECT_NE(workerThread, GetCurrentThreadId());

    // Only the owner may destroy it; a post reaches the owner's queue.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DestroyWindow(found));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(PostMessageW(found, WM_CLOSE, 0, 0));
    // The post came from this thread, but its own queue stays empty.
    EXPECT_TRUE(Pump().empty());
    {
        // The worker is held back until here, so its window exists, with the message still queued,
        // during all the lookups above.
        std::lock_guard<std::mutex> guard(mutex);
        step = 2;
    }
    cv.notify_all();
    worker.join();
    EXPECT_EQ(workerTaken, (std::vector<Received>{{found, WM_CLOSE, 0, 0}}));
    // The owner has ended its window by now, so the title that was found before finds nothing.
    EXPECT_EQ(FindWindowW(nullptr, u"Worker Window"), nullptr);
}

}  // namespace
}  // namespace vxwin
