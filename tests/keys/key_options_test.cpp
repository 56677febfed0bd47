// Key options: the records kept in memory, and the code page option applied to
// "CodePage" while its scan key is held and restored on release.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "keys_support.h"

namespace keystest {
namespace {

class KeyOptionsTest : public KeysTest {
protected:
    // An open scanner on the family with the key assigned as a scan key.
    void OpenWithKey(const Family& family, UINT vk, bool vx7) {
        Boot(family);
        ASSERT_EQ(Open(), 1);
        if (vx7) {
            SetVX7(std::vector<BYTE>(8, 1));
        } else {
            SetVX3({1, 1, 1, 1});
        }
        const std::vector<UINT> codes = HotKeyCodes();
        ASSERT_NE(std::find(codes.begin(), codes.end(), vk), codes.end()) << std::hex << vk;
        vxsim::ClearJournal();
    }
    void SetVX3Option(int entry, DWORD codePage, DWORD option) {
        VX3_KEYOPTIONS options = {};
        options.stKeyOption[entry] = {codePage, option};
        EXPECT_EQ(VX_CALL(VXBarcodeSetVX3Keyoptions)(options), 1);
    }
    void SetVX7Option(int entry, DWORD codePage, DWORD option) {
        VX7_KEYOPTIONS options = {};
        options.stKeyOption[entry] = {codePage, option};
        EXPECT_EQ(VX_CALL(VXBarcodeSetVX7Keyoptions)(options), 1);
    }
    static std::optional<DWORD> CodePage() {
        DWORD value = 0;
        if (!vxtest::ReadRegDword(kCodePageKey, u"CodePage", &value)) return std::nullopt;
        return value;
    }
};

TEST_F(KeyOptionsTest, RecordsStartZeroAndRoundTripWhole) {
    Boot(kCE6VX5);
    VX3_KEYOPTIONS vx3;
    VX7_KEYOPTIONS vx7;
    memset(&vx3, 0xbd, sizeof(vx3));
    memset(&vx7, 0xbd, sizeof(vx7));
    EXPECT_EQ(VX_CALL(VXBarcodeGetVX3Keyoptions)(&vx3), 1);
    EXPECT_EQ(VX_CALL(VXBarcodeGetVX7Keyoptions)(&vx7), 1);
    EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(&vx3), reinterpret_cast<BYTE*>(&vx3 + 1)),
              std::vector<BYTE>(32, 0));
    EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(&vx7), reinterpret_cast<BYTE*>(&vx7 + 1)),
              std::vector<BYTE>(64, 0));

    VX3_KEYOPTIONS in3;
    VX7_KEYOPTIONS in7;
    for (size_t i = 0; i < sizeof(in3); ++i) reinterpret_cast<BYTE*>(&in3)[i] = BYTE(i * 7 + 1);
    for (size_t i = 0; i < sizeof(in7); ++i) reinterpret_cast<BYTE*>(&in7)[i] = BYTE(0xFF - i);
    EXPECT_EQ(VX_CALL(VXBarcodeSetVX3Keyoptions)(in3), 1);
    EXPECT_EQ(VX_CALL(VXBarcodeSetVX7Keyoptions)(in7), 1);
    EXPECT_EQ(VX_CALL(VXBarcodeGetVX3Keyoptions)(&vx3), 1);
    EXPECT_EQ(VX_CALL(VXBarcodeGetVX7Keyoptions)(&vx7), 1);
    EXPECT_EQ(memcmp(&vx3, &in3, sizeof(in3)), 0);
    EXPECT_EQ(memcmp(&vx7, &in7, sizeof(in7)), 0);

    EXPECT_EQ(VX_CALL(VXBarcodeGetVX3Keyoptions)(nullptr), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeGetVX7Keyoptions)(nullptr), -1);
}

// One press and release of the key with one entry's option, and "CodePage"
// before, while held and after.
struct CodePageCase {
    const char* name;
    std::optional<DWORD> before;
    DWORD option;                          // the entry's dwOption at the press
    std::optional<DWORD> optionAtRelease;  // changed between press and release
    std::optional<DWORD> held;
    std::optional<DWORD> after;
};

const CodePageCase kCodePageCases[] = {
    {"InitialZerosLeaveItAlone", 1252, 0, std::nullopt, 1252, 1252},
    {"InitialZerosCreateNothing", std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt},
    {"AppliedAndRestored", 1252, 1, std::nullopt, 932, 1252},
    {"OtherBitsAreNoOption", 1252, 2, std::nullopt, 1252, 1252},
    {"BitZeroWithOthers", 1252, 3, std::nullopt, 932, 1252},
    // Created with its key, and 0 written back rather than removed.
    {"CreatedWhenMissing", std::nullopt, 1, std::nullopt, 932, 0},
    // The entry is read again at the release.
    {"OptionClearedBeforeRelease", 1252, 1, 0, 932, 932},
};

class CodePageOption : public KeyOptionsTest, public ::testing::WithParamInterface<CodePageCase> {};

TEST_P(CodePageOption, PressAppliesReleaseRestores) {
    const CodePageCase& c = GetParam();
    OpenWithKey(kCE5VX3, 0xD0, false);
    if (c.before) {
        ASSERT_TRUE(vxtest::WriteRegDword(kCodePageKey, u"CodePage", *c.before));
    }
    SetVX3Option(0, 932, c.option);
    Press(0xD0);
    EXPECT_EQ(CodePage(), c.held);
    EXPECT_EQ(vxtest::JournalOf("QZScannerScanStart").size(), 1u);
    if (c.optionAtRelease) SetVX3Option(0, 932, *c.optionAtRelease);
    Release(0xD0);
    EXPECT_EQ(CodePage(), c.after);
    EXPECT_EQ(vxtest::JournalOf("QZScannerScanStop").size(), 1u);
    if (!c.before && !c.held) {
        EXPECT_FALSE(vxtest::RegKeyExists(kCodePageKey));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CodePageOption, ::testing::ValuesIn(kCodePageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyOptionsTest, ConsoleNamesTheEntrysCodePageOnBothSides) {
    OpenWithKey(kCE5VX3, 0xD0, false);
    ASSERT_TRUE(vxtest::WriteRegDword(kCodePageKey, u"CodePage", 1252));
    SetVX3Option(0, 949, 1);
    vxsim::ClearConsole();
    Press(0xD0);
    Release(0xD0);
    EXPECT_EQ(Count(Console(), "KEY_OPTION_CODEPAGE : 949\r\n"), 1);
    EXPECT_EQ(Count(Console(), "RECOVERY_CODEPAGE : 949\r\n"), 1);
}

// Which entry of which record a key's press uses, by terminal.
struct EntryCase {
    Family family;
    UINT vk;
    bool vx7;   // the key's family record and how it is assigned
    int entry;  // -1: the terminal has no options
};

const EntryCase kEntryCases[] = {
    {kCE5VX3, 0xDA, false, 3}, {kCE5VX7, 0x28, true, 5},   {kCE5VX7, 0xC5, true, 0},
    {kCE6VX5, 0xD1, false, 1}, {kCE6Voxa, 0xF1, false, 3}, {kWM65VX7, 0xEC, true, 1},
    {kWM65VX7, 0x27, true, 7}, {kWM65VX3, 0xED, false, 2}, {kCE6VX7, 0xEA, true, -1},
};

class OptionEntry : public KeyOptionsTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(OptionEntry, KeyPicksItsEntry) {
    const EntryCase& c = GetParam();
    OpenWithKey(c.family, c.vk, c.vx7);
    ASSERT_TRUE(vxtest::WriteRegDword(kCodePageKey, u"CodePage", 1252));
    // Every other entry carries a different code page: only the key's own
    // may show.
    if (c.vx7) {
        VX7_KEYOPTIONS options = {};
        for (int i = 0; i < 8; ++i) options.stKeyOption[i] = {DWORD(100 + i), 1};
        EXPECT_EQ(VX_CALL(VXBarcodeSetVX7Keyoptions)(options), 1);
        VX3_KEYOPTIONS other = {};
        for (int i = 0; i < 4; ++i) other.stKeyOption[i] = {DWORD(200 + i), 1};
        EXPECT_EQ(VX_CALL(VXBarcodeSetVX3Keyoptions)(other), 1);
    } else {
        VX3_KEYOPTIONS options = {};
        for (int i = 0; i < 4; ++i) options.stKeyOption[i] = {DWORD(100 + i), 1};
        EXPECT_EQ(VX_CALL(VXBarcodeSetVX3Keyoptions)(options), 1);
        VX7_KEYOPTIONS other = {};
        for (int i = 0; i < 8; ++i) other.stKeyOption[i] = {DWORD(200 + i), 1};
        EXPECT_EQ(VX_CALL(VXBarcodeSetVX7Keyoptions)(other), 1);
    }
    Press(c.vk);
    std::optional<DWORD> held = CodePage();
    EXPECT_EQ(held, c.entry < 0 ? std::optional<DWORD>(1252) : std::optional<DWORD>(100 + c.entry));
    Release(c.vk);
    EXPECT_EQ(CodePage(), std::optional<DWORD>(1252));
}

INSTANTIATE_TEST_SUITE_P(Terminals, OptionEntry, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) {
                             char name[64];
                             snprintf(name, sizeof(name), "%s_0x%02X", info.param.family.name,
                                      info.param.vk);
                             return std::string(name);
                         });

// A "CodePage" write that fails takes the failure branch on its side: the
// console says so and the value keeps what it held.
TEST_F(KeyOptionsTest, FailedCodePageWriteAtThePressIsReported) {
    OpenWithKey(kCE5VX3, 0xD0, false);
    ASSERT_TRUE(vxtest::WriteRegDword(kCodePageKey, u"CodePage", 1252));
    SetVX3Option(0, 932, 1);
    vxsim::FailNext(vxsim::Fault::RegSetValue, ERROR_ACCESS_DENIED);
    Press(0xD0);
    EXPECT_EQ(CodePage(), std::optional<DWORD>(1252));
    EXPECT_EQ(Count(Console(), "KEY OPTION CODEPAGE FALSE\r\n"), 1);
    Release(0xD0);  // writes back the value it read at the press
    EXPECT_EQ(CodePage(), std::optional<DWORD>(1252));
    EXPECT_EQ(Count(Console(), "RECOVERY_CODEPAGE FALSE"), 0);
}

TEST_F(KeyOptionsTest, FailedCodePageWriteAtTheReleaseIsReported) {
    OpenWithKey(kCE5VX3, 0xD0, false);
    ASSERT_TRUE(vxtest::WriteRegDword(kCodePageKey, u"CodePage", 1252));
    SetVX3Option(0, 932, 1);
    Press(0xD0);
    ASSERT_EQ(CodePage(), std::optional<DWORD>(932));
    vxsim::FailNext(vxsim::Fault::RegSetValue, ERROR_ACCESS_DENIED);
    Release(0xD0);
    EXPECT_EQ(CodePage(), std::optional<DWORD>(932));
    EXPECT_EQ(Count(Console(), "RECOVERY_CODEPAGE FALSE\r\n"), 1);
    EXPECT_EQ(Count(Console(), "KEY OPTION CODEPAGE FALSE"), 0);
}

TEST_F(KeyOptionsTest, ReleaseOfTheOtherKeyRestoresByItsOwnEntry) {
    OpenWithKey(kCE5VX3, 0xD0, false);
    ASSERT_TRUE(vxtest::WriteRegDword(kCodePageKey, u"CodePage", 1252));
    SetVX3Option(0, 932, 1);  // 0xD1 (entry 1) has no option
    Press(0xD0);
    Press(0xD1);    // refused: a scan runs
    Release(0xD1);  // stops the scan, restores by 0xD1's entry: nothing
    EXPECT_EQ(CodePage(), std::optional<DWORD>(932));
    Release(0xD0);  // no scan running
    EXPECT_EQ(CodePage(), std::optional<DWORD>(932));
    EXPECT_EQ(vxtest::JournalOf("QZScannerScanStart").size(), 1u);
    EXPECT_EQ(vxtest::JournalOf("QZScannerScanStop").size(), 1u);
}

TEST_F(KeyOptionsTest, CloseWhileHeldLeavesTheOptionApplied) {
    OpenWithKey(kCE5VX3, 0xD0, false);
    ASSERT_TRUE(vxtest::WriteRegDword(kCodePageKey, u"CodePage", 1252));
    SetVX3Option(0, 932, 1);
    Press(0xD0);
    Close();
    Release(0xD0);  // no longer registered: never delivered
    EXPECT_EQ(CodePage(), std::optional<DWORD>(932));
}

}  // namespace
}  // namespace keystest
