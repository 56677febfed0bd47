// The panel's text pieces: JSON strings, visible read texts, console colour
// runs, the registry read for display with its scan-key marks.
#include <gtest/gtest.h>

#include <string>

#include "panel_registry.h"
#include "panel_text.h"
#include "platform/catalogue.h"

namespace vxterm::panel {
namespace {

TEST(PanelText, JsonStringEscapesWhatJsonAndPagesNeed) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\x01\n\x7f", 3), "\"\\u0001\\u000a\\u007f\""},
        {"</script>", "\"\\u003c/script>\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // not UTF-8: a lone continuation byte, a cut sequence, an overlong slash, a surrogate
        {"a\x80z", "\"a\\ufffdz\""},
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

TEST(PanelText, VisibleTextShowsEveryControlCharacter) {
    const struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"hello panel", "hello panel"},
        {u"]C1\x1d"
         u"0101",
         "]C1\\x1D0101"},  // GS1's group separator
        {u"a\tb\r\nc", "a\\tb\\r\\nc"},
        {u"back\\slash", "back\\\\slash"},  // so that a shown "\x1D" is never typed text
        {std::u16string(u"nul\0!", 5), "nul\\x00!"},
        {u"\x7f\x85\xfeff", "\\x7F\\u0085\\uFEFF"},
        {u"\xd800x", "\\uD800x"},
        {u"\xd83d\xde00", "\xf0\x9f\x98\x80"},
        {u"\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.out;
}

TEST(PanelText, ConsoleColoursCarryAcrossLines) {
    // The library writes the colour, then the message with its line end, then
    // the reset: the reset arrives at the start of the next line.
    ColouredRun state;
    auto first = ColourRuns("\x1b[31m[WRAPPER]failed\r", &state);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].colour, "red");
    EXPECT_EQ(first[0].text, "[WRAPPER]failed");
    auto second = ColourRuns("\x1b[0m[WRAPPER]plain \x1b[1;33mwarm\x1b[22m", &state);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].colour, "");
    EXPECT_EQ(second[0].text, "[WRAPPER]plain ");
    EXPECT_EQ(second[1].colour, "yellow");
    EXPECT_TRUE(second[1].bold);
    EXPECT_FALSE(state.bold);
    EXPECT_EQ(state.colour, "yellow");
    // Other sequences never reach the page; a cut one at the end is dropped.
    state = {};
    auto other = ColourRuns("a\x1b[2Kb\x1b(Bc\x1b[9", &state);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].text, "abc");
    EXPECT_TRUE(ColourRuns("\x1b[0m", &state).empty());
}

// registry.reg as the platform writes it after a VX3 scan key was set and a
// key option was used, with a platform key of its own and a name the
// library does not read as a key code, and a hand-edited one with blanks.
const char kRegistry[] =
    "REGEDIT4\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Ident]\r\n\"OrigName\"=\"VX5\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Quazenport\\HotKey\\0xD0]\r\n\"Flag\"=dword:00000002\r\n"
    "\"Action\"=hex(1):53,00,43,00,41,00,4e,00,00,00,00,00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Quazenport\\HotKey\\0xda]\r\n\"Flag\"=dword:00000002\r\n"
    "\"Action\"=hex(1):53,00,43,00,\\\r\n  41,00,4e,00,00,00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Quazenport\\HotKey\\0xD1]\r\n\"Flag\"=dword:00000001\r\n\"Action\"="
    "\"SCAN\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Quazenport\\HotKey\\0xEE]\r\n\"Flag\" = dword:2\r\n\"Action\" "
    "=\t\"SCAN\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Quazenport\\HotKey\\0xD2]\r\n\"Flag\"=dword:00000002\r\n\"Action\"="
    "\"scan\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Quazenport\\HotKey\\Power]\r\n\"Flag\"=dword:00000002\r\n\"Action\"="
    "\"SCAN\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\VOXA\\QZ_BarcodeAPI]\r\n\"CodePage\"=dword:000003a8\r\n"
    "\"Blob\"=hex:01,ff\r\n@=\"default \\\"quoted\\\"\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Elsewhere]\r\n\"Ignored\"=\"yes\"\r\n"
    "garbage line\r\n";

TEST(PanelRegistry, ReadsTheHiveTextAndFindsTheScanKeyMarks) {
    const auto root = ReadRegistryText(kRegistry);
    // Only keys with Flag 2 and Action exactly "SCAN" (however stored) whose
    // names read as a key code are scan keys, in hive order.
    EXPECT_EQ(MarkedScanKeys(*root), (std::vector<unsigned>{0xD0, 0xDA, 0xEE}));
    const RegistryKey* api = root->Find("voxa\\qz_barcodeapi");
    ASSERT_NE(api, nullptr);
    ASSERT_EQ(api->values.size(), 3u);
    EXPECT_EQ(api->values[0].dword, 0x3A8u);
    EXPECT_EQ(api->values[1].kind, "hex(3)");
    EXPECT_EQ(api->values[1].text, "01 ff");
    EXPECT_EQ(api->values[2].name, "");
    EXPECT_EQ(api->values[2].text, "default \"quoted\"");
    EXPECT_EQ(root->Find("Elsewhere"), nullptr);
    EXPECT_TRUE(MarkedScanKeys(*ReadRegistryText("")).empty());
}

TEST(PanelRegistry, JsonExplainsTheScanKeyAndKeyOptionEntries) {
    const std::string json = RegistryJson(*ReadRegistryText(kRegistry));
    for (const char* note :
         {"scan key 0xD0: marked; held down, it runs a scan only while it is a registered hot key",
          "key 0xD1: no scan-key mark (the platform's own assignment)",
          "not read as a key code: ignored by the library",
          "keyboard code page: a scan key whose key option has bit 0 set",
          "names the terminal model"})
        EXPECT_NE(json.find(note), std::string::npos) << note;
    EXPECT_NE(json.find("\"path\":\"Quazenport\\\\HotKey\\\\0xda\""), std::string::npos);
}

// The page's catalogue is the platform's: every row with its names.
TEST(PanelText, CatalogueJsonHasEveryRow) {
    const std::string json = CatalogueJson();
    for (const vxsim::EngineType& e : vxsim::kEngineTypes)
        EXPECT_NE(
            json.find(std::string("{\"code\":") + std::to_string(e.code) + ",\"moduleName\":\"" +
                      e.moduleName + "\",\"reportName\":\"" + e.reportName + "\",\"option\":\"" +
                      e.optionName + "\",\"library\":\"" + e.libraryFile + "\""),
            std::string::npos)
            << e.moduleName;
    for (const vxsim::Release& r : vxsim::kReleases)
        EXPECT_NE(json.find(std::string("\"option\":\"") + r.optionName + "\""), std::string::npos);
    for (const vxsim::Identity& i : vxsim::kIdentities)
        EXPECT_NE(json.find(std::string("{\"text\":\"") + i.text +
                            "\",\"model\":" + std::to_string(i.model) + "}"),
                  std::string::npos);
    EXPECT_NE(json.find("{\"name\":\"VX7_SCANKEY\",\"family\":\"vx7\",\"flags\":8}"),
              std::string::npos);
    // A model's scan keys by release: the VX7's SCAN0 differs between WCE 5.0
    // and WCE 6.0, and an unknown release assigns no key.
    EXPECT_NE(json.find("\"name\":\"VX7\",\"record\":\"VX7_SCANKEY\",\"scanKeys\":[{\"release\":1,"
                        "\"keys\":[{\"flag\":0,\"name\":\"SCAN0\",\"code\":197}"),
              std::string::npos);
    EXPECT_NE(json.find("{\"release\":2,\"keys\":[{\"flag\":0,\"name\":\"SCAN0\",\"code\":234}"),
              std::string::npos);
    EXPECT_EQ(json.find("{\"release\":0,"), std::string::npos);
}

}  // namespace
}  // namespace vxterm::panel
