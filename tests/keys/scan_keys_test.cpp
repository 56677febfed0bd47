// Scan-key configuration: the marks under "Quazenport\HotKey" for each
// terminal family, the hot keys registered for them, and reading them back.
#include <string>
#include <vector>

#include "keys_support.h"

namespace keystest {
namespace {

using Codes = std::vector<UINT>;
using Flags = std::vector<BYTE>;

// What each Set export assigns with every flag set, in the order the marks
// are written.
struct FamilyKeys {
    Family family;
    Codes vx3;
    Codes vx7;
};

const Codes kVX7CE5 = {0x76, 0x75, 0xC4, 0xC5, 0x26, 0x28, 0x27, 0x25};
const Codes kVX7CE6 = {0x76, 0x75, 0xEC, 0xEA, 0x26, 0x28, 0x27, 0x25};
const Codes kTableD = {0xD0, 0xD1, 0xD2, 0xDA};
const Codes kTableE = {0xEE, 0xEF, 0xED, 0xF1};

const FamilyKeys kFamilies[] = {
    {kCE5VX3, kTableD, kVX7CE5},  {kCE5VX7, kTableD, kVX7CE5}, {kCE6VX5, kTableD, kVX7CE6},
    {kCE6Voxa, kTableE, kVX7CE6}, {kCE6VX7, {}, kVX7CE6},      {kWM65VX7, kTableE, kVX7CE6},
    {kWM65VX3, kTableE, kVX7CE6}, {kUnknownOS, {}, {}},
};

class ScanKeysFamily : public KeysTest, public ::testing::WithParamInterface<FamilyKeys> {};

// The mark as the library writes it: REG_DWORD 2 and "SCAN" in 512 bytes.
void ExpectExactMark(UINT vk) {
    SCOPED_TRACE(vxsim::ToUtf8(SubKey(vk)));
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(vxtest::ReadRegBytes(SubKey(vk), u"Flag", &type, &data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(data, (std::vector<BYTE>{2, 0, 0, 0}));
    ASSERT_TRUE(vxtest::ReadRegBytes(SubKey(vk), u"Action", &type, &data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    std::vector<BYTE> expected(512, 0);
    const char scan[] = "SCAN";
    for (int i = 0; i < 4; ++i) expected[2 * i] = static_cast<BYTE>(scan[i]);
    EXPECT_EQ(data, expected);
}

TEST_P(ScanKeysFamily, EachSetExportMarksAndRegistersItsTableAndClearsTheOther) {
    const FamilyKeys& c = GetParam();
    Boot(c.family);
    if (c.family.os != VX_OS_UNKNOWN) {
        ASSERT_EQ(Open(), 1);
        ASSERT_NE(MsgWindow(), nullptr);
    }
    const HWND window = MsgWindow();

    SetVX3({1, 1, 1, 1});
    for (UINT vk : c.vx3) ExpectExactMark(vk);
    EXPECT_EQ(HotKeyCodes(), c.vx3);
    for (const vxsim::HotKeyInfo& k : vxsim::HotKeys()) {
        EXPECT_EQ(k.hwnd, window);
        EXPECT_EQ(k.id, static_cast<int>(k.vk));
        EXPECT_EQ(k.modifiers, static_cast<UINT>(MOD_KEYUP));
    }
    EXPECT_EQ(GetVX3(), c.vx3.empty() ? Flags(4, 0) : Flags(4, 1));

    // The known keys cover both tables: the VX7 export removes the VX3 marks,
    // leaving the sub-keys in place.
    SetVX7(Flags(8, 1));
    for (UINT vk : c.vx3) {
        EXPECT_FALSE(Marked(vk)) << std::hex << vk;
        EXPECT_TRUE(vxtest::RegKeyExists(SubKey(vk)));
        std::u16string action;
        EXPECT_FALSE(vxtest::ReadRegString(SubKey(vk), u"Action", &action));
    }
    for (UINT vk : c.vx7) ExpectExactMark(vk);
    EXPECT_EQ(HotKeyCodes(), c.vx7);
    EXPECT_EQ(GetVX7(), c.vx7.empty() ? Flags(8, 0) : Flags(8, 1));
    EXPECT_EQ(GetVX3(), Flags(4, 0));

    SetVX7(Flags(8, 0));
    for (UINT vk : c.vx7) EXPECT_FALSE(Marked(vk)) << std::hex << vk;
    EXPECT_TRUE(HotKeyCodes().empty());
}

INSTANTIATE_TEST_SUITE_P(Families, ScanKeysFamily, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.family.name); });

TEST_F(KeysTest, SingleFlagsMapToTheirKeysInWriteOrder) {
    Boot(kCE5VX3);
    ASSERT_EQ(Open(), 1);
    SetVX3({1, 0, 0, 1});
    EXPECT_EQ(HotKeyCodes(), (Codes{0xD0, 0xDA}));
    EXPECT_EQ(GetVX3(), (Flags{1, 0, 0, 1}));
    // VX7 flags are examined 3, 2, 1, 0, 4, 5, 7, 6.
    SetVX7({1, 0, 0, 1, 0, 0, 1, 1});
    EXPECT_EQ(HotKeyCodes(), (Codes{0x76, 0xC5, 0x27, 0x25}));
    EXPECT_EQ(GetVX7(), (Flags{1, 0, 0, 1, 0, 0, 1, 1}));
}

TEST_F(KeysTest, MarksOfOtherKeysAreKeptAndRegisteredKnownKeysAreCleared) {
    Boot(kCE5VX3);
    MarkByHand(SubKey(0x41));
    MarkByHand(SubKey(0xD1), 1);  // not a mark, but a known key: cleared all the same
    ASSERT_EQ(Open(), 1);
    SetVX3({1, 0, 0, 0});
    EXPECT_EQ(HotKeyCodes(), (Codes{0x41, 0xD0}));
    EXPECT_TRUE(Marked(0x41));
    DWORD flag = 0;
    EXPECT_FALSE(vxtest::ReadRegDword(SubKey(0xD1), u"Flag", &flag));
    EXPECT_TRUE(vxtest::RegKeyExists(SubKey(0xD1)));
    EXPECT_EQ(GetVX3(), (Flags{1, 0, 0, 0}));
}

TEST_F(KeysTest, GetExportsReportTheRegistryNotTheRegisteredKeys) {
    Boot(kWM65VX7);
    // No Set export and no window: nothing is registered, yet the marks count.
    MarkByHand(SubKey(0x28));
    EXPECT_EQ(GetVX7(), (Flags{0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(HotKeyCodes().empty());
    MarkByHand(SubKey(0xF1));
    EXPECT_EQ(GetVX3(), (Flags{0, 0, 0, 1}));
}

TEST_F(KeysTest, NullRecordPointersAreRefused) {
    Boot(kCE5VX3);
    MarkByHand(SubKey(0xD0));
    EXPECT_EQ(VX_CALL(VXBarcodeGetVX3ScanKey)(nullptr), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeGetVX7ScanKey)(nullptr), -1);
}

TEST_F(KeysTest, SetBeforeOpenRegistersOnTheThreadQueue) {
    Boot(kCE5VX3);
    SetVX3({0, 1, 0, 0});
    ASSERT_EQ(vxsim::HotKeys().size(), 1u);
    EXPECT_EQ(vxsim::HotKeys()[0].hwnd, nullptr);
    EXPECT_EQ(vxsim::HotKeys()[0].vk, 0xD1u);
    EXPECT_TRUE(Marked(0xD1));
}

// Sub-keys written by others: which of them count as scan keys.
struct MarkCase {
    const char* name;
    std::u16string subKeyName;
    DWORD flag;
    DWORD actionType;
    std::vector<BYTE> action;
    UINT registered;  // 0: not a scan key
};

std::vector<BYTE> Utf16Bytes(const std::u16string& text, size_t units) {
    std::vector<BYTE> bytes(units * 2, 0);
    for (size_t i = 0; i < text.size() && i < units; ++i) {
        bytes[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
    return bytes;
}

std::u16string Repeat(char16_t ch, size_t n) { return std::u16string(n, ch); }

const MarkCase kMarkCases[] = {
    {"Plain", u"0x41", 2, REG_SZ, Utf16Bytes(u"SCAN", 5), 0x41},
    {"UpperPrefix", u"0X42", 2, REG_SZ, Utf16Bytes(u"SCAN", 5), 0x42},
    {"NoPrefix", u"43", 2, REG_SZ, Utf16Bytes(u"SCAN", 5), 0x43},
    {"TrailingText", u"0x44 left", 2, REG_SZ, Utf16Bytes(u"SCAN", 5), 0x44},
    {"NoHexDigits", u"Left", 2, REG_SZ, Utf16Bytes(u"SCAN", 5), 0},
    // The name must start with a digit: a blank or a sign first reads as 0.
    {"LeadingBlank", u" 0x4C", 2, REG_SZ, Utf16Bytes(u"SCAN", 5), 0},
    {"LeadingSign", u"-4D", 2, REG_SZ, Utf16Bytes(u"SCAN", 5), 0},
    {"FlagOne", u"0x45", 1, REG_SZ, Utf16Bytes(u"SCAN", 5), 0},
    {"LowerCase", u"0x46", 2, REG_SZ, Utf16Bytes(u"scan", 5), 0},
    {"TrailingBlank", u"0x47", 2, REG_SZ, Utf16Bytes(u"SCAN ", 6), 0},
    {"Prefix", u"0x48", 2, REG_SZ, Utf16Bytes(u"SCA", 4), 0},
    // Without a terminator the text ends with the bytes read.
    {"UnterminatedScan", u"0x49", 2, REG_SZ, Utf16Bytes(u"SCAN", 4), 0x49},
    // Fills the whole 1024-byte buffer without a terminator: compared within
    // the bytes read, never past them.
    {"FullBufferNoTerminator", u"0x4A", 2, REG_SZ, Utf16Bytes(u"SCAN" + Repeat(u'A', 508), 512), 0},
    {"TooLongForTheBuffer", u"0x4B", 2, REG_SZ, Utf16Bytes(u"SCAN", 513), 0},
};

class MarkVariants : public KeysTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkVariants, OnlyExactMarksAreScanKeys) {
    const MarkCase& c = GetParam();
    Boot(kCE5VX3);
    const std::u16string key = kHotKeyRoot + u"\\" + c.subKeyName;
    ASSERT_TRUE(vxtest::WriteRegDword(key, u"Flag", c.flag));
    ASSERT_TRUE(vxtest::WriteRegBytes(key, u"Action", c.actionType, c.action));
    ASSERT_EQ(Open(), 1);
    SetVX3({0, 0, 0, 0});
    EXPECT_EQ(HotKeyCodes(), c.registered ? Codes{c.registered} : Codes{});
    // A key the library does not manage keeps whatever it holds.
    DWORD flag = 0;
    EXPECT_TRUE(vxtest::ReadRegDword(key, u"Flag", &flag));
    EXPECT_EQ(flag, c.flag);
}

INSTANTIATE_TEST_SUITE_P(Marks, MarkVariants, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeysTest, NameBeyondThirtyTwoBitsIsNotItsLowBits) {
    Boot(kCE5VX3);
    MarkByHand(kHotKeyRoot + u"\\1000000D0");
    EXPECT_EQ(GetVX3(), (Flags{0, 0, 0, 0}));
}

TEST_F(KeysTest, OnlyTheFirstTwentyMarksInEnumerationOrderCount) {
    Boot(kCE5VX3);
    Codes first20;
    for (UINT vk = 0x41; vk < 0x41 + 20; ++vk) {
        MarkByHand(SubKey(vk));
        first20.push_back(vk);
    }
    MarkByHand(SubKey(0xD0));  // the twenty-first
    EXPECT_EQ(GetVX3(), (Flags{0, 0, 0, 0}));
    ASSERT_EQ(Open(), 1);
    // Clearing and writing 0xD0 again keeps its sub-key in the twenty-first place.
    SetVX3({1, 0, 0, 0});
    EXPECT_TRUE(Marked(0xD0));
    EXPECT_EQ(HotKeyCodes(), first20);
    EXPECT_EQ(GetVX3(), (Flags{0, 0, 0, 0}));
}

}  // namespace
}  // namespace keystest
