// The end of the simulated process: everything it held is gone.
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

}  // namespace
}  // namespace vxwin
