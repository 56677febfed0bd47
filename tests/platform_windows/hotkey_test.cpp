// The hot-key service and the simulated keyboard: what a press and a release
// post, for which registrations.
#include <thread>

#include "windows_fixture.h"

namespace vxwin {
namespace {

using HotKeyTest = PlatformTest;

LPARAM HotKeyParam(UINT modifiers, UINT vk) { return static_cast<LPARAM>((vk << 16) | modifiers); }

TEST_F(HotKeyTest, PressAndReleasePostWmHotKeyByTheRegistration) {
    struct Case {
        UINT modifiers;
        bool releasePosts;
        UINT pressLow;    // low word of lParam on the press
        UINT releaseLow;  // and on the release, when one is posted
    } cases[] = {
        {MOD_KEYUP, true, 0, MOD_KEYUP},
        {0, false, 0, 0},
        {MOD_SHIFT | MOD_KEYUP, true, MOD_SHIFT, MOD_SHIFT | MOD_KEYUP},
        {MOD_CONTROL, false, MOD_CONTROL, 0},
    };
    HWND window = MakeWindow(u"Keys");
    const UINT vk = 0xD0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modifiers);
        ASSERT_TRUE(RegisterHotKey(window, 42, c.modifiers, vk));
        EXPECT_TRUE(vxsim::PressKey(vk));
        // The service posts; it never calls the window procedure itself.
        EXPECT_TRUE(Recorder::Get().Take().empty());
        EXPECT_EQ(vxsim::ReleaseKey(vk), c.releasePosts);
        std::vector<Received> expected = {{window, WM_HOTKEY, 42, HotKeyParam(c.pressLow, vk)}};
        if (c.releasePosts)
            expected.push_back({window, WM_HOTKEY, 42, HotKeyParam(c.releaseLow, vk)});
        EXPECT_EQ(Pump(), expected);
        EXPECT_EQ(Recorder::Get().Take(), expected);
        ASSERT_TRUE(UnregisterHotKey(window, 42));
    }
}

TEST_F(HotKeyTest, UnregisteredKeyPostsNothing) {
    HWND window = MakeWindow(u"Keys");
    EXPECT_FALSE(vxsim::PressKey(VK_F6));
    EXPECT_FALSE(vxsim::ReleaseKey(VK_F6));
    ASSERT_TRUE(RegisterHotKey(window, VK_F6, MOD_KEYUP, VK_F6));
    ASSERT_TRUE(UnregisterHotKey(window, VK_F6));
    EXPECT_FALSE(vxsim::PressKey(VK_F6));
    EXPECT_TRUE(Pump().empty());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(UnregisterHotKey(window, VK_F6));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
}

TEST_F(HotKeyTest, KeyRegisteredTwiceFails) {
    HWND first = MakeWindow(u"First");
    HWND second = MakeWindow(u"Second");
    ASSERT_TRUE(RegisterHotKey(first, 1, MOD_KEYUP, VK_F7));
    struct Case {
        HWND hwnd;
        int id;
        UINT modifiers;
        UINT vk;
    } cases[] = {
        {first, 2, MOD_KEYUP, VK_F7},   // another identifier, same key
        {second, 1, MOD_KEYUP, VK_F7},  // another window
        {second, 1, 0, VK_F7},          // MOD_KEYUP does not make another key
        {nullptr, 3, MOD_KEYUP, VK_F7},
        {first, 1, MOD_KEYUP, VK_F6},  // the identifier names a key already
    };
    for (const auto& c : cases) {
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(RegisterHotKey(c.hwnd, c.id, c.modifiers, c.vk));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    }
    EXPECT_TRUE(RegisterHotKey(second, 1, MOD_SHIFT, VK_F7));  // with a modifier it is another key
    auto keys = vxsim::HotKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].hwnd, first);
    EXPECT_EQ(keys[0].modifiers, static_cast<UINT>(MOD_KEYUP));
    EXPECT_EQ(keys[0].vk, static_cast<UINT>(VK_F7));
    // The first registration answers the key.
    EXPECT_TRUE(vxsim::PressKey(VK_F7));
    EXPECT_EQ(Pump(), (std::vector<Received>{{first, WM_HOTKEY, 1, HotKeyParam(0, VK_F7)}}));
}

TEST_F(HotKeyTest, NullWindowPostsToTheRegisteringThreadsQueue) {
    ASSERT_TRUE(RegisterHotKey(nullptr, 7, MOD_KEYUP, VK_LEFT));
    // Pressed from another thread: still the registering thread's queue.
    std::thread presser([] {
        vxsim::PressKey(VK_LEFT);
        vxsim::ReleaseKey(VK_LEFT);
        EXPECT_TRUE(Pump().empty());
    });
    presser.join();
    std::vector<Received> expected = {{nullptr, WM_HOTKEY, 7, HotKeyParam(0, VK_LEFT)},
                                      {nullptr, WM_HOTKEY, 7, HotKeyParam(MOD_KEYUP, VK_LEFT)}};
    EXPECT_EQ(Pump(), expected);
    EXPECT_TRUE(Recorder::Get().Take().empty());
    EXPECT_TRUE(UnregisterHotKey(nullptr, 7));
}

TEST_F(HotKeyTest, WindowOfAnotherThreadCannotTakeAHotKey) {
    HWND window = nullptr;
    std::thread owner([&] { window = MakeWindow(u"Elsewhere"); });
    owner.join();
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(RegisterHotKey(window, 1, MOD_KEYUP, VK_UP));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINDOW_OF_OTHER_THREAD));
    EXPECT_FALSE(RegisterHotKey(reinterpret_cast<HWND>(uintptr_t{0x99}), 1, MOD_KEYUP, VK_UP));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
}  // namespace vxwin
