// The scan a scan key runs: press and release events, with the library
// disabled between them, two keys, and keys the window does not list.
#include <string>

#include "keys_support.h"

namespace keystest {
namespace {

// Events, one letter each: 'A'/'a' press/release 0xD0, 'B'/'b' press/release
// 0xD1, 'D'/'E' disable/enable the scanner functions, 'X'/'x' a WM_HOTKEY
// press/release of a code the window does not list.
struct StateCase {
    const char* name;
    const char* events;
    size_t starts;
    size_t stops;
    int keyDown;
    int keyUp;
    int alreadyScanning;  // "g_bOnScanning == true"
    int notScanning;      // "g_bOnScanning == false"
    int refused;          // "Scan Start False[m_bEnable == false]"
};

const StateCase kStateCases[] = {
    {"PressRelease", "Aa", 1, 1, 1, 1, 0, 0, 0},
    {"ReleaseAlone", "a", 0, 0, 0, 1, 0, 1, 0},
    {"PressTwice", "AAa", 1, 1, 2, 1, 1, 0, 0},
    {"PressReleaseTwice", "AaAa", 2, 2, 2, 2, 0, 0, 0},
    {"DisabledPressRelease", "DAa", 0, 0, 1, 1, 0, 0, 2},
    // The release is refused: the scan stays on until a release is handled
    // while enabled.
    {"DisabledBetween", "ADaAEAa", 1, 1, 3, 2, 1, 0, 2},
    {"DisabledBetweenThenNewPress", "ADaEAaAa", 2, 2, 3, 3, 1, 0, 1},
    {"TwoKeysReleaseOtherFirst", "ABba", 1, 1, 2, 2, 1, 1, 0},
    {"TwoKeysReleaseSameFirst", "ABab", 1, 1, 2, 2, 1, 1, 0},
    {"TwoKeysInTurn", "AaBb", 2, 2, 2, 2, 0, 0, 0},
    {"UnlistedKey", "Xx", 0, 0, 0, 0, 0, 0, 0},
    {"UnlistedReleaseDuringScan", "Axa", 1, 1, 1, 1, 0, 0, 0},
};

class KeyStateMachine : public KeysTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(KeyStateMachine, EventsStartAndStopScans) {
    const StateCase& c = GetParam();
    Boot(kCE6VX5);
    ASSERT_EQ(Open(), 1);
    SetVX3({1, 1, 0, 0});
    const HWND window = MsgWindow();
    ASSERT_NE(window, nullptr);
    vxsim::ClearJournal();
    vxsim::ClearConsole();

    for (const char* e = c.events; *e; ++e) {
        switch (*e) {
            case 'A':
                Press(0xD0);
                break;
            case 'a':
                Release(0xD0);
                break;
            case 'B':
                Press(0xD1);
                break;
            case 'b':
                Release(0xD1);
                break;
            case 'D':
                VX_CALL(VXBarcodeSetEnable)(0);
                break;
            case 'E':
                VX_CALL(VXBarcodeSetEnable)(1);
                break;
            case 'X':
                PostMessageW(window, WM_HOTKEY, 0x41, 0x00410000);
                vxtest::PumpMessages();
                break;
            case 'x':
                PostMessageW(window, WM_HOTKEY, 0x41, 0x00411000);
                vxtest::PumpMessages();
                break;
        }
    }

    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), c.starts);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStop").size(), c.stops);
    const std::string console = Console();
    EXPECT_EQ(Count(console, "KEY DOWN\r\n"), c.keyDown);
    EXPECT_EQ(Count(console, "KEY UP\r\n"), c.keyUp);
    EXPECT_EQ(Count(console, "g_bOnScanning == true\r\n"), c.alreadyScanning);
    EXPECT_EQ(Count(console, "g_bOnScanning == false\r\n"), c.notScanning);
    EXPECT_EQ(Count(console, "Scan Start False[m_bEnable == false]\r\n"), c.refused);
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyStateMachine, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeysTest, WindowProcedureAnswersDefWindowProcForHandledMessages) {
    Boot(kCE6VX5);
    ASSERT_EQ(Open(), 1);
    SetVX3({1, 0, 0, 0});
    const HWND window = MsgWindow();
    ASSERT_NE(window, nullptr);
    const LRESULT expected = DefWindowProcW(window, WM_HOTKEY, 0xD0, 0);
    EXPECT_EQ(SendMessageW(window, WM_HOTKEY, 0xD0, 0), expected);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), 1u);
    EXPECT_EQ(SendMessageW(window, WM_HOTKEY, 0xD0, MOD_KEYUP), expected);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStop").size(), 1u);
}

}  // namespace
}  // namespace keystest
