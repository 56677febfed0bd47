// Faults the window and key handling must not have: a window that can never
// come back, hot keys left registered, a window left behind by an unload.
#include <string>
#include <vector>

#include "keys_support.h"

namespace keystest {
namespace {

TEST_F(KeysTest, WindowCreationFailureLeavesNoClassAndALaterOpenGetsTheWindow) {
    Boot(kCE6VX5);
    vxsim::FailNext(vxsim::Fault::CreateWindow, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(MsgWindow(), nullptr);
    EXPECT_EQ(Count(Console(), "[CreateMsgWnd]CreateWindow Err : 8\r\n"), 1);
    EXPECT_FALSE(ClassRegistered());
    EXPECT_EQ(Close(), 1);

    EXPECT_EQ(Open(), 1);
    EXPECT_NE(MsgWindow(), nullptr);
    EXPECT_TRUE(ClassRegistered());
    EXPECT_EQ(Count(Console(), "RegisterClass Err"), 0);
    SetVX3({1, 0, 0, 0});
    Press(0xD0);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), 1u);
}

TEST_F(KeysTest, SecondOpenWithoutCloseKeepsKeysWorkingAndCloseUnregistersThem) {
    Boot(kCE6VX5);
    ASSERT_EQ(Open(), 1);
    const HWND window = MsgWindow();
    SetVX3({1, 1, 0, 0});
    ASSERT_EQ(HotKeyCodes(), (std::vector<UINT>{0xD0, 0xD1}));

    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(MsgWindow(), window);
    // The keys still start and stop scans.
    Press(0xD1);
    Release(0xD1);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), 1u);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStop").size(), 1u);

    EXPECT_EQ(Close(), 1);
    EXPECT_TRUE(vxsim::HotKeys().empty());
    EXPECT_EQ(MsgWindow(), nullptr);
    EXPECT_FALSE(ClassRegistered());
    // Free to be registered again by the next open.
    ASSERT_EQ(Open(), 1);
    SetVX3({1, 1, 0, 0});
    EXPECT_EQ(HotKeyCodes(), (std::vector<UINT>{0xD0, 0xD1}));
    for (const vxsim::HotKeyInfo& k : vxsim::HotKeys()) EXPECT_EQ(k.hwnd, MsgWindow());
}

TEST_F(KeysTest, SecondOpenThenSetExportRegistersEachKeyOnce) {
    Boot(kCE6VX5);
    ASSERT_EQ(Open(), 1);
    SetVX3({1, 0, 0, 0});
    ASSERT_EQ(Open(), 1);
    SetVX3({0, 1, 0, 0});
    // 0xD0 is no longer marked, but it was forgotten by the second open and
    // stays registered until the close.
    EXPECT_EQ(Close(), 1);
    EXPECT_TRUE(vxsim::HotKeys().empty());
}

TEST_F(KeysTest, KeysSetBeforeOpenWorkOnceSetAgainAfterOpen) {
    Boot(kCE6VX5);
    SetVX3({1, 0, 0, 0});
    ASSERT_EQ(vxsim::HotKeys().size(), 1u);
    EXPECT_EQ(vxsim::HotKeys()[0].hwnd, nullptr);

    ASSERT_EQ(Open(), 1);
    SetVX3({1, 0, 0, 0});
    ASSERT_EQ(vxsim::HotKeys().size(), 1u);
    EXPECT_EQ(vxsim::HotKeys()[0].hwnd, MsgWindow());
    Press(0xD0);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), 1u);
    EXPECT_EQ(Close(), 1);
    EXPECT_TRUE(vxsim::HotKeys().empty());
}

TEST_F(KeysTest, KeysSetBeforeOpenAreUnregisteredByTheClose) {
    Boot(kCE6VX5);
    SetVX3({1, 0, 0, 0});
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(Close(), 1);
    EXPECT_TRUE(vxsim::HotKeys().empty());
}

TEST_F(KeysTest, UnloadWithoutCloseTakesTheWindowDown) {
    Boot(kCE6VX5);
    ASSERT_EQ(Open(), 1);
    SetVX3({1, 0, 0, 0});
    const HWND window = MsgWindow();
    ASSERT_NE(window, nullptr);

    UnloadWrapper();
    EXPECT_EQ(MsgWindow(), nullptr);
    EXPECT_FALSE(ClassRegistered());
    EXPECT_TRUE(vxsim::HotKeys().empty());
    // A message to where the window was reaches no unmapped procedure.
    PostMessageW(window, WM_QZSCANNER_READBARCODE, 0, 0);
    vxsim::PressKey(0xD0);
    vxtest::PumpMessages();

    ASSERT_NE(LoadWrapper(), nullptr);
    EXPECT_EQ(Open(), 1);
    EXPECT_NE(MsgWindow(), nullptr);
    EXPECT_EQ(Count(Console(), "RegisterClass Err"), 0);
    SetVX3({1, 0, 0, 0});
    vxsim::ClearJournal();
    Press(0xD0);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), 1u);
}

TEST_F(KeysTest, UnloadWithoutAnOpenThenLoadAndOpen) {
    Boot(kCE6VX5);
    // No open: unloading has no window to take down.
    UnloadWrapper();
    EXPECT_EQ(MsgWindow(), nullptr);
    EXPECT_FALSE(ClassRegistered());
    ASSERT_NE(LoadWrapper(), nullptr);
    EXPECT_EQ(Open(), 1);
    EXPECT_NE(MsgWindow(), nullptr);
}

TEST_F(KeysTest, ScanKeyWithTheTopBitSetStartsAndStopsAScan) {
    Boot(kCE6VX5);
    // The hot-key service hands the identifier back sign-extended in wParam.
    const UINT vk = 0x800000D0u;
    MarkByHand(kHotKeyRoot + u"\\0x800000D0");
    ASSERT_EQ(Open(), 1);
    SetVX3({0, 0, 0, 0});
    ASSERT_EQ(HotKeyCodes(), (std::vector<UINT>{vk}));
    vxsim::ClearJournal();
    Press(vk);
    Release(vk);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), 1u);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStop").size(), 1u);
}

TEST_F(KeysTest, KeysSetBeforeAnyOpenDoNotOutliveTheUnload) {
    Boot(kCE6VX5);
    SetVX3({1, 0, 0, 0});
    ASSERT_EQ(vxsim::HotKeys().size(), 1u);
    UnloadWrapper();
    EXPECT_TRUE(vxsim::HotKeys().empty());

    ASSERT_NE(LoadWrapper(), nullptr);
    ASSERT_EQ(Open(), 1);
    SetVX3({1, 0, 0, 0});
    ASSERT_EQ(vxsim::HotKeys().size(), 1u);
    EXPECT_EQ(vxsim::HotKeys()[0].hwnd, MsgWindow());
    vxsim::ClearJournal();
    Press(0xD0);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), 1u);
}

}  // namespace
}  // namespace keystest
