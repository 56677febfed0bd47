// Importing exported registries: both forms, every value type, deletions,
// other roots, and files that are refused whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry_import.h"
#include "vx_test.h"

namespace {

using Bytes = std::vector<BYTE>;

// Each test can hold three things against one another: what the importer reports (the result, the
// error and `warnings`), what the registry calls answer, and what registry.reg holds on disk.
class RegImportTest : public vxtest::EmptyTerminalTest {
protected:
    bool Import(const std::string& file, std::string* error = nullptr) {
        std::string why;
        // Emptied before each import, so a count of warnings speaks of the last call alone.
        warnings.clear();
        const bool ok = vxsim::ImportRegistry(file, &warnings, &why);
        if (error) *error = why;
        return ok;
    }
    // Sets *type to a marker before reading, so a read that leaves it unset cannot pass a type
    // check with the type of the value read before. A value that is missing fails the test here
    // but does not end it.
    Bytes Value(const std::u16string& key, const std::u16string& name, DWORD* type) {
        std::vector<BYTE> data;
        *type = 0xDEADBEEF;
        EXPECT_TRUE(vxtest::ReadRegBytes(key, name, type, &data)) << vxsim::ToUtf8(name);
        return data;
    }
    std::string Saved() const { return vxtest::ReadHostFile(m_dir.path() + "/registry.reg"); }
    std::vector<std::string> warnings;
};

// UTF-16LE with its byte-order mark, as regedit writes the 5.00 form.
std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        // Low byte first: 端 (U+7AEF) becomes EF 7A.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Gives the stored bytes of the text without a terminator. Callers add u'\0' where the stored data
// ends in one, because a std::u16string made from a literal drops it.
Bytes Wide(const std::u16string& text) {
    Bytes out;
    for (char16_t c : text) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    return out;
}

TEST_F(RegImportTest, TheUtf16FormStoresEveryTypeAsTheFileStatesIt) {
    // Three values stand before the import: one under a key the file deletes, one the file deletes
    // by name, and one beside it that the file does not mention and that must survive.
    ASSERT_TRUE(vxtest::WriteRegDword(u"Old\\Gone", u"v", 1));
    ASSERT_TRUE(vxtest::WriteRegDword(u"Keep", u"drop", 2));
    ASSERT_TRUE(vxtest::WriteRegDword(u"Keep", u"stay", 3));
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n"
        u"\r\n"
        u"; a comment\r\n"
        u"[HKEY_LOCAL_MACHINE\\Imported\\Ünï]\r\n"
        u"@=\"default\"\r\n"
        u"\"sz\"=\"a \\\"quoted\\\" C:\\\\path 端末\"\r\n"
        u"\"dword\"=dword:DEADbeef\r\n"
        u"\"binary\"=hex:00,ff,\\\r\n"
        u"  10\r\n"
        u"\"expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        u"\"multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        u"\"qword\"=hex(b):01,02,03,04,05,06,07,08\r\n"
        u"\"none\"=hex(0):\r\n"
        u"\"unterminated\"=hex(1):41,00\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Elsewhere]\r\n"
        u"\"skipped\"=dword:00000001\r\n"
        u"[-HKEY_LOCAL_MACHINE\\Old]\r\n"
        u"[HKEY_LOCAL_MACHINE\\Keep]\r\n"
        u"\"drop\"=-\r\n";
    std::string error;
    ASSERT_TRUE(Import(Utf16File(text), &error)) << error;
    const std::u16string key = u"Imported\\Ünï";
    DWORD type;
    EXPECT_EQ(Value(key, u"", &type), Wide(std::u16string(u"default") + u'\0'));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Value(key, u"sz", &type),
              Wide(std::u16string(u"a \"quoted\" C:\\path 端末") + u'\0'));
    // The dword is a number in the file but little-endian in the data, so DEADbeef reads back as
    // EF BE AD DE. The digits may be in either case.
    EXPECT_EQ(Value(key, u"dword", &type), (Bytes{0xEF, 0xBE, 0xAD, 0xDE}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // The backslash at the line's end joins the next line to it, and the blanks before "10" are
    // skipped: three bytes in all.
    EXPECT_EQ(Value(key, u"binary", &type), (Bytes{0x00, 0xFF, 0x10}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(Value(key, u"expand", &type), (Bytes{0x25, 0, 0x41, 0, 0x25, 0, 0, 0}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(Value(key, u"multi", &type), (Bytes{0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(Value(key, u"qword", &type), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // The number in hex(b) is itself hexadecimal, so the type is 11.
    EXPECT_EQ(type, 11u);
    // A hex list with no bytes still makes a value: Value() fails the test if the name is not
    // found.
    EXPECT_EQ(Value(key, u"none", &type), Bytes{});
    EXPECT_EQ(type, 0u);
    // Bytes given as hex are kept as they stand, even for a string: no terminator is added to 41
    // 00.
    EXPECT_EQ(Value(key, u"unterminated", &type), (Bytes{0x41, 0}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

    // The key goes together with its sub-key Gone, which held the value.
    EXPECT_FALSE(vxtest::RegKeyExists(u"Old"));
    DWORD d = 0;
    EXPECT_FALSE(vxtest::ReadRegDword(u"Keep", u"drop", &d));
    EXPECT_TRUE(vxtest::ReadRegDword(u"Keep", u"stay", &d));
    // A key under another root is skipped with its value, and the two give one warning, which
    // names the key.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("HKEY_CURRENT_USER\\Software\\Elsewhere"), std::string::npos);
    // What was imported is in registry.reg, and a restart reads it back.
    const std::string saved = Saved();
    // The hive is written with lower-case digits, whatever case the imported file used.
    EXPECT_NE(saved.find("\"dword\"=dword:deadbeef"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Elsewhere"), std::string::npos);
    // The restart drops what was in memory, so the value below can only come from registry.reg.
    vxsim::StopTerminal();
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path()));
    EXPECT_EQ(Value(key, u"qword", &type), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

// In this form the bytes of hex(2) and hex(7) are 8-bit text too, so they are widened like the
// quoted strings: 25 e9 00 is stored as 25 00 E9 00 00 00.
TEST_F(RegImportTest, Regedit4InTheCodePageWidensItsText) {
    // 0xE9 is é in the image's code page (1252); the file is not UTF-8.
    const std::string file =
        "REGEDIT4\r\n"
        "[HKEY_LOCAL_MACHINE\\Caf\xE9]\r\n"
        "\"name\"=\"d\xE9j\xE0\"\r\n"
        "\"expand\"=hex(2):25,e9,00\r\n"
        "\"multi\"=hex(7):61,00,e9,00,00\r\n";
    std::string error;
    ASSERT_TRUE(Import(file, &error)) << error;
    DWORD type;
    EXPECT_EQ(Value(u"Café", u"name", &type), Wide(std::u16string(u"déjà") + u'\0'));
    EXPECT_EQ(Value(u"Café", u"expand", &type), Wide(std::u16string(u"%é") + u'\0'));
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    // The length is given because the literal holds NULs, at which the constructor without a
    // length would stop.
    EXPECT_EQ(Value(u"Café", u"multi", &type), Wide(std::u16string(u"a\0é\0\0", 5)));
}

TEST_F(RegImportTest, Regedit4InUtf8KeepsTheImagesOwnUtf16Bytes) {
    const std::string file =
        "REGEDIT4\n"
        "[HKEY_LOCAL_MACHINE\\Utf8]\n"
        "\"text\"=\"\xE7\xAB\xAF\xE6\x9C\xAB\"\n"  // 端末
        "\"image\"=hex(2):25,00,41,00,00,00\n"     // as registry.reg writes it
        "\"device\"=hex(2):25,41,00\n";            // 8-bit, as a device writes it
    std::string error;
    ASSERT_TRUE(Import(file, &error)) << error;
    DWORD type;
    EXPECT_EQ(Value(u"Utf8", u"text", &type), Wide(std::u16string(u"端末") + u'\0'));
    // These six bytes are already UTF-16 and are kept. Widening them as well would have stored
    // twelve.
    EXPECT_EQ(Value(u"Utf8", u"image", &type), (Bytes{0x25, 0, 0x41, 0, 0, 0}));
    // Three 8-bit bytes are widened to six, so this value ends equal to "image" though the file
    // lists other bytes.
    EXPECT_EQ(Value(u"Utf8", u"device", &type), (Bytes{0x25, 0, 0x41, 0, 0, 0}));
}

TEST_F(RegImportTest, TheImagesOwnRegistryImportsIntoAnotherUnchanged) {
    ASSERT_TRUE(vxtest::WriteRegBytes(u"A\\B", u"odd", REG_MULTI_SZ, {0x61, 0, 0, 0, 0, 0}));
    // The backslash and the quote must be escaped on saving and read back on importing, or the
    // files compared below would differ.
    ASSERT_TRUE(vxtest::WriteRegString(u"A", u"s", u"x\\y\"z"));
    ASSERT_TRUE(vxtest::WriteRegDword(u"A", u"d", 7));
    const std::string own = Saved();
    // Registry calls reach the terminal that runs, so after this switch Import fills the other
    // image, while `own` keeps the first one's text.
    vxsim::StopTerminal();
    vxtest::TempDir other("vxother");
    ASSERT_TRUE(vxsim::CreateTerminal(other.path(), vxsim::Profile()));
    ASSERT_TRUE(vxsim::StartTerminal(other.path()));
    std::string error;
    ASSERT_TRUE(Import(own, &error)) << error;
    // Comparing the whole text also covers the order and the spelling of keys and values.
    EXPECT_EQ(vxtest::ReadHostFile(other.path() + "/registry.reg"), own);
    // The other terminal stops before its folder's TempDir goes out of scope, and the fixture's
    // own terminal runs again when the test ends.
    vxsim::StopTerminal();
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path()));
}

TEST_F(RegImportTest, AFileWithABadLineChangesNothingAndNamesTheLine) {
    ASSERT_TRUE(vxtest::WriteRegDword(u"Before", u"v", 1));
    const std::string before = Saved();
    struct Case {
        const char* file;
        const char* error;
    } cases[] = {
        {"", "the file is empty"},
        {"REGEDIT5\n", "line 1: expected \"REGEDIT4\""},
        {"REGEDIT4\n\"v\"=dword:00000001\n", "line 2: a value stands before any key"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\New]\n\"a\"=dword:1\n\"b\"=oops\n",
         "line 4: expected a quoted string"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\New]\n\"a\"=hex:01,\\\n 0x2\n\"c\"=dword:1\n",
         "line 3: expected bytes"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\New\n", "line 2: a key line must end in ']'"},
        {"REGEDIT4\n[HKEY_NOWHERE\\New]\n", "line 2: unknown root key 'HKEY_NOWHERE'"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\New]\n\"a=\"b\"\n", "line 3:"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\New]\n\"a\"=dword:123456789\n",
         "line 3: a dword takes up to 8"},
        {"REGEDIT4\n[-HKEY_LOCAL_MACHINE\\Before]\n\"v\"=dword:2\n",
         "line 3: a value stands under a key the file deletes"},
        {"REGEDIT4\n[-HKEY_LOCAL_MACHINE]\n",
         "line 2: HKEY_LOCAL_MACHINE itself cannot be deleted"},
        {"\xFF\xFE"
         "R\0E",
         "odd number of bytes"},
    };
    for (const Case& c : cases) {
        std::string error;
        // The file goes in as a C string, which ends at the first NUL. The last case therefore
        // arrives as FF FE and 'R', three bytes, which is an odd number.
        EXPECT_FALSE(Import(c.file, &error)) << c.file;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.file << " -> " << error;
        EXPECT_EQ(Saved(), before) << c.file;
        EXPECT_FALSE(vxtest::RegKeyExists(u"New")) << c.file;
        // One case deletes this key before its bad line, so the deletion too must wait until the
        // whole file is accepted.
        EXPECT_TRUE(vxtest::RegKeyExists(u"Before")) << c.file;
    }
}

}  // namespace
