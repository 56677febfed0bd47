// RegistryKey on the cases that can break: no key open, Close and Reset
// against the enumeration index, QueryDword's default, byte counts.
#include <cstring>
#include <vector>

#include "device/registry_key.h"
#include "vx_test.h"

namespace {

// Runs RegistryKey against the registry of a simulated terminal that is started afresh before each
// test. Many values are written through one route and checked through another: the class's setters
// against the vxtest readers, and the vxtest writers against its queries, so an error shared by a
// setter and its query would still show. EnumKey and EnumValue advance one shared index,
// m_dwIndex, which outlives Close and returns to 0 on Reset. The order of enumeration, Close, Open
// and Reset calls therefore decides which entry comes next.
class RegistryKeyTest : public vxtest::TerminalTest {
protected:
    void SetUp() override {
        vxsim::TerminalSetup setup;
        StartTerminal(setup);
    }
};

TEST_F(RegistryKeyTest, WithoutAKeyEveryOperationFailsWithoutTouchingTheRegistry) {
    RegistryKey key;
    // The 'z' is a marker: a failed query must leave it alone, and even writing an empty string
    // would replace it with a null.
    WCHAR szBuffer[8] = {u'z'};
    BYTE abData[4] = {0xbd};
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.QueryString(u"BarcodePath", szBuffer, 8));
    EXPECT_EQ(szBuffer[0], u'z');
    EXPECT_EQ(key.QueryBinary(u"BarcodePath", abData, 4), 0u);
    EXPECT_EQ(key.QueryDword(u"BarcodePath", 1234), 0u);  // 0, not the default
    EXPECT_FALSE(key.SetDword(u"x", 1));
    EXPECT_FALSE(key.SetString(u"x", u"abc"));
    EXPECT_FALSE(key.SetString(u"x", u"abc", 3));
    EXPECT_FALSE(key.SetBinary(u"x", abData, 4));
    // The count is passed because the text has a null inside; a scan for the terminator would see
    // one character instead of three.
    EXPECT_FALSE(key.SetMultiString(u"x", u"a\0b", 3));
    EXPECT_FALSE(key.DeleteValue(u"x"));
    EXPECT_FALSE(key.DeleteKey(u"x"));
    EXPECT_FALSE(key.EnumKey(szBuffer, 8));
    EXPECT_FALSE(key.EnumValue(szBuffer, 8, szBuffer, 8));
    EXPECT_EQ(key.m_dwIndex, 0u);  // nothing enumerated, nothing counted
    // Closing with nothing open counts as success, so callers need no IsOpen check first.
    EXPECT_TRUE(key.Close());
    EXPECT_FALSE(key.IsOpen());
}

TEST_F(RegistryKeyTest, OpenFailsOnAMissingKeyAndCreateMakesTheWholePath) {
    RegistryKey missing(HKEY_LOCAL_MACHINE, u"No\\Such\\Key");
    EXPECT_FALSE(missing.IsOpen());

    RegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_LOCAL_MACHINE, u"A\\B\\C"));
    EXPECT_TRUE(key.SetDword(u"v", 5));
    key.Close();
    // Registry names ignore case, so the path made as A\B\C opens as a\b\c, and the value v
    // answers to V below.
    RegistryKey reopened(HKEY_LOCAL_MACHINE, u"a\\b\\c");
    ASSERT_TRUE(reopened.IsOpen());
    EXPECT_EQ(reopened.QueryDword(u"V", 0), 5u);

    // Makes the next key creation fail with access denied. The object must then stay closed, so
    // that the later SetDword fails too.
    vxsim::FailNext(vxsim::Fault::RegCreateKey, ERROR_ACCESS_DENIED);
    RegistryKey refused;
    EXPECT_FALSE(refused.Create(HKEY_LOCAL_MACHINE, u"A\\D"));
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_FALSE(refused.SetDword(u"v", 1));
}

TEST_F(RegistryKeyTest, ValuesAreStoredWithTheirTypesAndByteCounts) {
    RegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_LOCAL_MACHINE, u"T"));
    // The count leaves out the terminator, but the stored value has it: 5 characters and a null, 2
    // bytes each, give 12 bytes.
    EXPECT_TRUE(key.SetString(u"s5", u"abcde", 5));
    EXPECT_TRUE(key.SetString(u"s", u"xyz"));
    EXPECT_TRUE(key.SetDword(u"d", 0x01020304));
    const BYTE abBinary[3] = {1, 2, 3};
    EXPECT_TRUE(key.SetBinary(u"b", abBinary, 3));
    // The 5 counted characters are a, b, null, c, null. The stored value has one more null to end
    // the list, so 6 characters or 12 bytes.
    EXPECT_TRUE(key.SetMultiString(u"m", u"ab\0c\0", 5));
    key.Close();

    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {u"s5", REG_SZ, {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 0, 0}},  // 12 bytes
        {u"s", REG_SZ, {'x', 0, 'y', 0, 'z', 0, 0, 0}},
        {u"d", REG_DWORD, {4, 3, 2, 1}},
        {u"b", REG_BINARY, {1, 2, 3}},
        {u"m", REG_MULTI_SZ, {'a', 0, 'b', 0, 0, 0, 'c', 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        DWORD type = 0;
        std::vector<BYTE> bytes;
        // The type and bytes are read past the class, so a wrong byte count can't be hidden by a
        // matching query.
        ASSERT_TRUE(vxtest::ReadRegBytes(u"T", c.name, &type, &bytes));
        EXPECT_EQ(type, c.type) << vxsim::ToUtf8(c.name);
        EXPECT_EQ(bytes, c.bytes) << vxsim::ToUtf8(c.name);
    }
}

TEST_F(RegistryKeyTest, QueriesAnswerFitDefaultAndCount) {
    ASSERT_TRUE(vxtest::WriteRegString(u"Q", u"text", u"abcd"));
    ASSERT_TRUE(vxtest::WriteRegBytes(u"Q", u"wide", REG_BINARY, std::vector<BYTE>(8, 7)));
    RegistryKey key(HKEY_LOCAL_MACHINE, u"Q");
    ASSERT_TRUE(key.IsOpen());

    EXPECT_EQ(key.QueryDword(u"missing", 77), 77u);
    EXPECT_EQ(key.QueryDword(u"wide", 77), 77u);  // 8 bytes do not fit 4

    WCHAR szFits[5];
    // The filler leaves no null in the buffer, so the string built below ends after "abcd" only if
    // the query wrote the terminator as the fifth character.
    memset(szFits, 0xbd, sizeof(szFits));
    EXPECT_TRUE(key.QueryString(u"text", szFits, 5));
    EXPECT_EQ(std::u16string(szFits), u"abcd");
    WCHAR szSmall[4];
    memset(szSmall, 0xbd, sizeof(szSmall));
    EXPECT_FALSE(key.QueryString(u"text", szSmall, 4));  // the terminator does not fit
    EXPECT_EQ(szSmall[0], 0xbdbd);                       // nothing written

    BYTE abData[16];
    EXPECT_EQ(key.QueryBinary(u"wide", abData, 16), 8u);
    // A buffer one byte short gives 0 rather than 7 copied bytes, the same answer as for a missing
    // value; a caller can't tell the two apart.
    EXPECT_EQ(key.QueryBinary(u"wide", abData, 7), 0u);
    EXPECT_EQ(key.QueryBinary(u"missing", abData, 16), 0u);

    // The delete matches "text" whatever its case, so the second call finds nothing left and
    // fails.
    EXPECT_TRUE(key.DeleteValue(u"TEXT"));
    EXPECT_FALSE(key.DeleteValue(u"text"));
    std::u16string text;
    EXPECT_FALSE(vxtest::ReadRegString(u"Q", u"text", &text));
}

TEST_F(RegistryKeyTest, EnumerationIndexSurvivesCloseAndOpenUntilReset) {
    // E gets two subkeys and two values, so either kind of enumeration succeeds twice and fails on
    // the third call.
    ASSERT_TRUE(vxtest::WriteRegDword(u"E\\One", u"v", 1));
    ASSERT_TRUE(vxtest::WriteRegDword(u"E\\Two", u"v", 2));
    ASSERT_TRUE(vxtest::WriteRegDword(u"E", u"first", 1));
    ASSERT_TRUE(vxtest::WriteRegDword(u"E", u"second", 2));

    RegistryKey key(HKEY_LOCAL_MACHINE, u"E");
    ASSERT_TRUE(key.IsOpen());
    WCHAR szName[16];
    EXPECT_TRUE(key.EnumKey(szName, 16));
    EXPECT_EQ(std::u16string(szName), u"One");
    EXPECT_TRUE(key.EnumKey(szName, 16));
    EXPECT_EQ(std::u16string(szName), u"Two");
    EXPECT_FALSE(key.EnumKey(szName, 16));
    // The failed call counts as well: two hits and one miss make 3. This differs from a call with
    // no key open, which leaves the index at 0.
    EXPECT_EQ(key.m_dwIndex, 3u);

    key.Close();
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, u"E"));
    EXPECT_EQ(key.m_dwIndex, 3u);
    // The reopened key is asked for entry 3, not entry 0, so it fails although both subkeys are
    // still there.
    EXPECT_FALSE(key.EnumKey(szName, 16));
    EXPECT_EQ(key.m_dwIndex, 4u);

    // Reset both closes the key and clears the index, so Open has to follow before values can be
    // listed from the first one.
    key.Reset();
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.m_dwIndex, 0u);
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, u"E"));
    WCHAR szData[4];
    // The data size is given in characters: 2 of them are 4 bytes, exactly one DWORD with no room
    // for a terminator, so szData must not be read as a string.
    EXPECT_TRUE(key.EnumValue(szName, 16, szData, 2));  // 4 bytes of DWORD data
    EXPECT_EQ(std::u16string(szName), u"first");
    EXPECT_TRUE(key.EnumValue(szName, 16, szData, 2));
    EXPECT_EQ(std::u16string(szName), u"second");
    EXPECT_FALSE(key.EnumValue(szName, 16, szData, 2));
    EXPECT_EQ(key.m_dwIndex, 3u);

    // The subkey One still holds the value v, which does not stop its deletion.
    EXPECT_TRUE(key.DeleteKey(u"One"));
    EXPECT_FALSE(vxtest::RegKeyExists(u"E\\One"));
}

}  // namespace
