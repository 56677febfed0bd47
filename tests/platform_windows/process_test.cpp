// The simulated process: what a freed library made stays with it, and at its
// end everything it held is gone.
#include "windows_fixture.h"

namespace vxwin {
namespace {

using ProcessTest = PlatformTest;

TEST_F(ProcessTest, EndProcessDropsWindowsClassesHotKeysHandlesAndQueues) {
    HWND window = MakeWindow(u"Doomed");
    ASSERT_TRUE(RegisterHotKey(window, 1, MOD_KEYUP, VK_F6));
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"Doomed");
    ASSERT_NE(event, nullptr);
    PostMessageW(window, WM_USER, 0, 0);
    vxsim::PostTextMessage(nullptr, WM_USER, 0, u"queued text");
    ASSERT_NE(LoadLibraryW(u"vxtest_app.dll"), nullptr);

    vxsim::EndProcess();
    EXPECT_TRUE(vxsim::Windows().empty());
    EXPECT_TRUE(vxsim::Classes().empty());
    EXPECT_TRUE(vxsim::HotKeys().empty());
    EXPECT_TRUE(vxsim::Handles().empty());
    EXPECT_TRUE(vxsim::Modules().empty());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(Pump().empty());
    // The event went with its last handle.
    HANDLE again = CreateEventW(nullptr, FALSE, FALSE, u"Doomed");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(again);
}

// What a library made belongs to the process, not to the library: it stays
// after the library is freed, until the process ends.
TEST_F(ProcessTest, ObjectsOfAFreedLibraryStayUntilTheProcessEnds) {
    HMODULE module = LoadLibraryW(u"vxtest_app.dll");
    ASSERT_NE(module, nullptr);
    auto make = reinterpret_cast<HWND (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddressW(module, u"TestAppMakeObjects")));
    ASSERT_NE(make, nullptr);
    HWND window = make();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(FreeLibrary(module));
    ASSERT_TRUE(vxsim::Modules().empty());

    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(FindWindowW(u"TestAppClass", u"TestApp"), window);
    ASSERT_EQ(vxsim::Classes().size(), 1u);
    EXPECT_EQ(vxsim::Classes()[0].name, u"TestAppClass");
    EXPECT_EQ(vxsim::Classes()[0].instance, module);
    ASSERT_EQ(vxsim::HotKeys().size(), 1u);
    EXPECT_EQ(vxsim::HotKeys()[0].hwnd, window);
    ASSERT_EQ(vxsim::Handles().size(), 1u);
    EXPECT_EQ(vxsim::Handles()[0].name, u"TestAppEvent");

    vxsim::EndProcess();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(vxsim::Classes().empty());
    EXPECT_TRUE(vxsim::HotKeys().empty());
    EXPECT_TRUE(vxsim::Handles().empty());
}

}  // namespace
}  // namespace vxwin
