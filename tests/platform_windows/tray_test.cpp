// The tray program: its title by the release, and how it answers WM_CLOSE,
// seen through FindWindowW as the library sees it.
#include "windows_fixture.h"

namespace vxwin {
namespace {

using TrayTest = PlatformTest;

vxsim::Profile TrayProfile(DWORD major, DWORD minor, int ignoreClose = 0) {
    vxsim::Profile profile = VirtualProfile();
    profile.osMajor = major;
    profile.osMinor = minor;
    profile.trayRunning = true;
    profile.trayIgnoreClose = ignoreClose;
    return profile;
}

// Posts a close request to the window of that title and pumps this thread.
bool RequestClose(const char16_t* title) {
    HWND tray = FindWindowW(nullptr, title);
    if (!tray || !PostMessageW(tray, WM_CLOSE, 0, 0)) return false;
    Pump();
    return true;
}

TEST_F(TrayTest, TitleFollowsTheRelease) {
    struct Case {
        DWORD major, minor;
        const char16_t* title;  // null: no tray program on that release
    } cases[] = {
        {5, 0, u"QZ_BarcodeTray"}, {6, 0, u"VX_BarcodeTray"}, {6, 1, u"VX_BarcodeTray"},
        {5, 2, u"VX_BarcodeTray"}, {5, 1, nullptr},           {7, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        Start(TrayProfile(c.major, c.minor));
        EXPECT_EQ(vxsim::TrayRunning(), c.title != nullptr);
        auto windows = vxsim::Windows();
        ASSERT_EQ(windows.size(), c.title ? 1u : 0u);
        if (!c.title) continue;
        EXPECT_EQ(windows[0].title, c.title);
        EXPECT_EQ(windows[0].threadId, GetCurrentThreadId());  // the thread that started it
    }
}

TEST_F(TrayTest, NotStartedUnlessTheProfileSaysItRuns) {
    EXPECT_FALSE(vxsim::TrayRunning());
    EXPECT_EQ(FindWindowW(nullptr, u"VX_BarcodeTray"), nullptr);
    vxsim::StartTray();
    EXPECT_NE(FindWindowW(nullptr, u"VX_BarcodeTray"), nullptr);
}

TEST_F(TrayTest, ClosesOnTheFirstRequest) {
    Start(TrayProfile(6, 0));
    ASSERT_NE(FindWindowW(nullptr, u"VX_BarcodeTray"), nullptr);
    ASSERT_TRUE(RequestClose(u"VX_BarcodeTray"));
    EXPECT_EQ(FindWindowW(nullptr, u"VX_BarcodeTray"), nullptr);
    EXPECT_FALSE(vxsim::TrayRunning());
    EXPECT_EQ(vxsim::TrayCloseRequests(), 1);
}

TEST_F(TrayTest, IgnoresTwoRequestsThenCloses) {
    Start(TrayProfile(5, 0, 2));
    for (int request = 1; request <= 2; ++request) {
        ASSERT_TRUE(RequestClose(u"QZ_BarcodeTray"));
        EXPECT_NE(FindWindowW(nullptr, u"QZ_BarcodeTray"), nullptr) << request;
    }
    ASSERT_TRUE(RequestClose(u"QZ_BarcodeTray"));
    EXPECT_EQ(FindWindowW(nullptr, u"QZ_BarcodeTray"), nullptr);
    EXPECT_EQ(vxsim::TrayCloseRequests(), 3);
}

}  // namespace
}  // namespace vxwin
