// The release, the model and the fitted engine as terminal images name them,
// the Module.inf cache, and the folders the engine library may lie in.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diag/diag.h"
#include "engine/barcode_template.h"
#include "vx_test.h"

using vxsim::Detection;
using vxsim::TerminalSetup;

namespace {

// Module.inf lies in the platform folder of the release: this path serves releases 1 and 2, kInfWM
// release 3. Both contain "Nand", so they hold only while that is the image's storage folder.
const char16_t kInfQZ[] = u"\\Nand\\QZApp\\Module.inf";
const char16_t kInfWM[] = u"\\Nand\\VOXAApp\\VX_BarcodeTray\\Module.inf";

// The result owns its characters, so it stays valid after the temporary CString of a folder getter
// is gone, and EXPECT_EQ compares text rather than pointers.
std::u16string S(const CString& text) { return std::u16string(text.GetString()); }

// Fields not named here keep the TerminalSetup defaults. In os, 1 is WCE 5.0, 2 is WCE 6.0, 3 is
// WM 6.5 and 0 a release the library does not know; engine -1 asks for an image that names no
// engine.
TerminalSetup SetupFor(int os, const char* identity, int engine, Detection detection) {
    TerminalSetup setup;
    setup.os = os;
    setup.identity = identity;
    setup.engine = engine;
    setup.detection = detection;
    return setup;
}

// An ASSERT leaves only the function it stands in, which must return void. A failed write is
// therefore recorded here, but the calling test runs on.
void WriteFile(const char16_t* devicePath, const std::string& content) {
    ASSERT_TRUE(vxtest::WriteHostFile(vxsim::HostPath(devicePath), content));
}

// A fresh binding that has detected release and model, as at load.
struct Binding {
    CBarcodeTemplate t;
    Binding() {
        // GetBarcodeType and the folder getters take neither release nor model as an argument, so
        // both members are filled first. A Binding made after a change to the registry or the
        // profile sees the new values; an older one keeps what it read.
        t.GetOSVersion();
        t.GetPDAModel();
    }
};

class IdentificationTest : public vxtest::TerminalTest {
protected:
    // Each case is a fresh process: nothing cached from Module.inf.
    void SetUp() override { g_nModuleInfType = -1; }
    // g_nModuleInfType is a global that outlives every CBarcodeTemplate, so it is put back here
    // too, or an engine found by the last case could reach tests of another fixture in the same
    // process. The override replaces the base TearDown, which therefore has to be called.
    void TearDown() override {
        g_nModuleInfType = -1;
        vxtest::TerminalTest::TearDown();
    }
};

// ---- Release and model -------------------------------------------------------

TEST_F(IdentificationTest, ReleaseCodeFollowsMajorAndMinorVersion) {
    StartTerminal(TerminalSetup{});
    struct Case {
        DWORD major, minor;
        bool fails;
        int expected;
    };
    // Of major version 5, minor 0 gives 1, minor 2 gives 3 and minor 1 nothing, while 6.0 and 6.1
    // both give 2. The last case fails the version call on a 6.0 profile and expects 0, so a
    // failed call must not be taken for a release.
    const Case cases[] = {
        {5, 2, false, 3}, {5, 0, false, 1}, {5, 1, false, 0}, {6, 0, false, 2},
        {6, 1, false, 2}, {7, 0, false, 0}, {4, 0, false, 0}, {6, 0, true, 0},
    };
    for (const Case& c : cases) {
        vxsim::Profile profile = vxsim::CurrentProfile();
        profile.osMajor = c.major;
        profile.osMinor = c.minor;
        profile.versionFails = c.fails;
        vxsim::UpdateProfile(profile);
        CBarcodeTemplate t;
        // 99 is no release code, so the check of the member below also proves that 0 is stored for
        // an unknown release and not merely returned.
        t.m_nOSVersion = 99;
        EXPECT_EQ(t.GetOSVersion(), c.expected) << c.major << "." << c.minor << " " << c.fails;
        EXPECT_EQ(t.m_nOSVersion, c.expected);
    }
}

// Writes "OrigName" as UTF-16 bytes, terminated or not.
void WriteOrigName(const std::u16string& text, bool terminated) {
    // The vector starts out as zeros, so the two extra bytes are the terminator. "VX7" is stored
    // as 6 bytes unterminated and as 8 terminated.
    std::vector<BYTE> bytes(text.size() * 2 + (terminated ? 2 : 0), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    ASSERT_TRUE(vxtest::WriteRegBytes(u"Ident", u"OrigName", REG_SZ, bytes));
}

TEST_F(IdentificationTest, ModelIsTheFirstIdentityFoundInItsOrder) {
    StartTerminal(TerminalSetup{});
    const std::u16string pad26(26, u'-');
    struct Case {
        std::u16string origName;
        bool terminated;
        int expected;
    };
    // Several values hold more than one identity and so fix the order of the tests: "VX31" also
    // contains "VX3" (1) but gives 2, and "VOXA_VX5_CE" also contains "VX5" (2) but gives 4. The
    // padded values probe a buffer of 30 characters: 26 + 3 and the terminator make exactly 30, 26
    // + 4 and the terminator make 31.
    const Case cases[] = {
        {u"VX31", true, 2},          {u"VX3", true, 1},         {u"VOXA_VX5_CE", true, 4},
        {u"VX5", true, 2},           {u"VX8", true, 2},         {u"QZ4100K", true, 3},
        {u"pre-VX7-post", true, 3},  {u"VX5 and VX7", true, 3},  // the earlier test wins
        {u"vx5", true, 0},                                       // letter case matters
        {u"VX9", true, 0},           {pad26 + u"VX7", true, 3},  // 29 characters fit
        {pad26 + u"VX7x", true, 0},   // 30 characters and the terminator do not
        {u"VX7", false, 3},           // short and unterminated: the rest is zero
        {pad26 + u"VX7x", false, 0},  // fills all 30 with no terminator: no fit
    };
    for (const Case& c : cases) {
        WriteOrigName(c.origName, c.terminated);
        CBarcodeTemplate t;
        EXPECT_EQ(t.GetPDAModel(), c.expected) << vxsim::ToUtf8(c.origName);
        EXPECT_EQ(t.m_nPDAModel, c.expected);
    }
}

TEST_F(IdentificationTest, MissingIdentOverwritesAnEarlierModel) {
    StartTerminal(SetupFor(2, "", 3, Detection::ModuleFile));
    CBarcodeTemplate t;
    t.m_nPDAModel = 3;
    EXPECT_EQ(t.GetPDAModel(), 0);
    EXPECT_EQ(t.m_nPDAModel, 0);
    ASSERT_TRUE(vxtest::WriteRegDword(u"Ident", u"Other", 1));  // key without "OrigName"
    // The call above left 0 in the member. Without the 3 put back, a call that just returned the
    // old model would pass the next check.
    t.m_nPDAModel = 3;
    EXPECT_EQ(t.GetPDAModel(), 0);
}

// ---- The engine type of terminal images --------------------------------------------

struct EngineCase {
    const char* name;
    TerminalSetup setup;
    // Runs after StartTerminal and before the Binding is made, so it can change what the release,
    // model and engine detection read.
    std::function<void()> tweak;  // changes to the started image
    int expected;
    // The exact texts expected, in order; an empty list means that detection must show no box at
    // all.
    std::vector<std::u16string> boxes;
};

void SetReg(const char16_t* key, const char16_t* value, DWORD data) {
    ASSERT_TRUE(vxtest::WriteRegDword(key, value, data));
}
void DeleteRegValue(const char16_t* key, const char16_t* value) {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &hKey), ERROR_SUCCESS);
    // The result is not checked, so a value that is already missing is accepted; the key itself
    // must exist, or the ASSERT above ends the helper.
    RegDeleteValueW(hKey, value);
    RegCloseKey(hKey);
}

// Builds the table that TerminalImagesNameTheirEngine runs. The tweaks are called only after this
// function has returned, so each lambda has to capture by value; a reference to a loop variable or
// a local would dangle by then.
std::vector<EngineCase> EngineCases() {
    const auto none = [] {};
    const std::u16string box1 = u"DipSwitch Read Error[1]!";
    const std::u16string box2 = u"DipSwitch Read Error[2]!";
    std::vector<EngineCase> cases;
    // Every Module.inf name on every release's path.
    for (int os = 1; os <= 3; ++os) {
        for (int engine = 0; engine <= 6; ++engine) {
            // Three releases by seven engines, 21 cases. The builder writes the name and detection
            // must turn it back into the same code.
            cases.push_back({"module.inf name",
                             SetupFor(os, "VX5", engine, Detection::ModuleFile),
                             none,
                             engine,
                             {}});
        }
    }
    // This image names no engine by itself, so an expected value other than -1 in the cases built
    // on it comes from what the tweak wrote.
    const TerminalSetup ce6Vx5 = SetupFor(2, "VX5", -1, Detection::Switch);
    // The content is a std::string held by value, which keeps embedded zero bytes. The path is
    // that of releases 1 and 2, so on release 3 this puts a file where detection must not look.
    auto inf = [](std::string content) { return [content] { WriteFile(kInfQZ, content); }; };
    cases.push_back({"line end trimmed", ce6Vx5, inf("SE4500\r\n"), 3, {}});
    cases.push_back({"blanks and tabs trimmed", ce6Vx5, inf(" \t SE4750 \t\r\n"), 5, {}});
    cases.push_back({"lower case", ce6Vx5, inf("se4500"), -1, {}});
    cases.push_back({"trailing word", ce6Vx5, inf("SE4500 plus"), -1, {}});
    // The length 12 (5 + 1 + 6) is given because a string made from the bare literal would stop at
    // the zero, and "SE4500" would never reach the file.
    cases.push_back(
        {"text ends at a zero byte", ce6Vx5, inf(std::string("N4313\0SE4500", 12)), 4, {}});
    cases.push_back(
        {"256 bytes without a zero", ce6Vx5, inf("EX25" + std::string(252, ' ')), 6, {}});
    // The file is 4 + 252 + 4 = 260 bytes long. If the last four were read as well, the trimmed
    // text would end in "junk" and match no name.
    cases.push_back(
        {"bytes past 256 ignored", ce6Vx5, inf("EX25" + std::string(252, ' ') + "junk"), 6, {}});
    // 250 blanks and six letters put the final "0" at byte 256. A read of only 255 bytes would see
    // "SE450" and miss the engine.
    cases.push_back(
        {"the 256th byte counts", ce6Vx5, inf(std::string(250, ' ') + "SE4500"), 3, {}});
    cases.push_back({"empty file", ce6Vx5, inf(""), -1, {}});
    // A Module.inf that is present but names no known engine does not end detection: the registry
    // is asked next, where "Scanner" 2 stands for engine 3.
    cases.push_back({"unknown name falls to the switch",
                     ce6Vx5,
                     [] {
                         WriteFile(kInfQZ, "SE9999");
                         SetReg(u"VOXA\\DIPSW", u"Scanner", 2);
                     },
                     3,
                     {}});
    cases.push_back({"WM 6.5 ignores the QZApp path",
                     SetupFor(3, "VX5", -1, Detection::Switch),
                     inf("SE4500"),
                     -1,
                     {}});
    cases.push_back({"WM 6.5 path",
                     SetupFor(3, "VX5", -1, Detection::Switch),
                     [] { WriteFile(kInfWM, "N5600"); },
                     2,
                     {}});
    cases.push_back({"unknown release never reads Module.inf",
                     SetupFor(0, "VX5", -1, Detection::ModuleFile),
                     inf("SE4500"),
                     -1,
                     {}});
    // The "Scanner" map of models 2 and 4, raw values.
    const int scannerMap[] = {0, 1, 3, 2, 5, 4, 6, -1, -1};
    // The raw values are not engine codes: 2 and 3 are exchanged, and so are 4 and 5, so that 2
    // gives 3 and 5 gives 4. The values 7 and 8 lie past the last engine and give -1.
    for (DWORD value = 0; value < 9; ++value) {
        for (const char* identity : {"VX5", "VOXA_VX5_CE"}) {
            cases.push_back({"Scanner value",
                             SetupFor(value % 2 ? 3 : 2, identity, -1, Detection::Switch),
                             [value] { SetReg(u"VOXA\\DIPSW", u"Scanner", value); },
                             scannerMap[value],
                             {}});
        }
    }
    // The builder names each engine by the switch a board can carry.
    for (int os = 1; os <= 3; ++os) {
        for (const char* identity : {"VX3", "VX5", "VX7", "QZ4100K", "VOXA_VX5_CE"}) {
            for (int engine = -1; engine <= 6; ++engine) {
                TerminalSetup setup = SetupFor(os, identity, engine, Detection::Switch);
                std::string error;
                vxtest::TempDir probe;
                // The trial build decides which of the 120 combinations a board can express, and a
                // refused one adds no case. A builder that refused too much would thus shrink this
                // table without failing it.
                if (!vxsim::BuildTerminal(probe.path(), setup, &error)) continue;
                cases.push_back({"built switch", setup, none, engine, {}});
            }
        }
    }
    // WCE 6.0 / WM 6.5, model 1: "DIPSwitch" bits 0 and 1 from revision 7,
    // "Switch" below it.
    const TerminalSetup ce6Vx3 = SetupFor(2, "VX3", -1, Detection::Switch);
    const int dip2Bits[] = {0, 1, 0, 2};
    // Bit 0 clear gives engine 0 whatever bit 1 holds; with bit 0 set, bit 1 chooses between 1 and
    // 2. Running up to 7 shows that bit 2 is ignored: 7 & 3 is 3, which gives 2, just as 3 does.
    for (DWORD dip = 0; dip < 8; ++dip) {
        cases.push_back({"CE6 DIPSwitch",
                         ce6Vx3,
                         [dip] {
                             SetReg(u"VOXA\\Version", u"BoardRevision", 7);
                             SetReg(u"VOXA\\Version", u"DIPSwitch", dip);
                         },
                         dip2Bits[dip & 3],
                         {}});
    }
    // From revision 7 on there is no way back to "Switch": it would name engine 1 here, yet the
    // result is -1.
    cases.push_back({"CE6 revision 7 without DIPSwitch",
                     ce6Vx3,
                     [] {
                         SetReg(u"VOXA\\Version", u"BoardRevision", 9);
                         SetReg(u"VOXA\\DIPSW", u"Switch", 1);
                     },
                     -1,
                     {}});
    // The two values disagree on purpose. "DIPSwitch" 3 would give engine 2, while "Switch" 3
    // gives 1 by its bit 0; the next case has "Switch" 2, where that bit is clear, and gives 0.
    cases.push_back({"CE6 revision 6 Switch set",
                     ce6Vx3,
                     [] {
                         SetReg(u"VOXA\\Version", u"BoardRevision", 6);
                         SetReg(u"VOXA\\Version", u"DIPSwitch", 3);
                         SetReg(u"VOXA\\DIPSW", u"Switch", 3);
                     },
                     1,
                     {}});
    cases.push_back({"CE6 revision 6 Switch clear",
                     ce6Vx3,
                     [] {
                         SetReg(u"VOXA\\Version", u"BoardRevision", 6);
                         SetReg(u"VOXA\\DIPSW", u"Switch", 2);
                     },
                     0,
                     {}});
    cases.push_back({"CE6 revision 6 without Switch",
                     ce6Vx3,
                     [] { SetReg(u"VOXA\\Version", u"BoardRevision", 6); },
                     -1,
                     {}});
    // No board revision readable: the "Switch" of boards below revision 7.
    cases.push_back({"no Version key: Switch decides",
                     ce6Vx3,
                     [] { SetReg(u"VOXA\\DIPSW", u"Switch", 1); },
                     1,
                     {}});
    // "DIPSwitch" 3 would name engine 2, so the expected 0 can only come from "Switch".
    cases.push_back({"no BoardRevision: Switch decides, not DIPSwitch",
                     ce6Vx3,
                     [] {
                         SetReg(u"VOXA\\Version", u"DIPSwitch", 3);
                         SetReg(u"VOXA\\DIPSW", u"Switch", 0);
                     },
                     0,
                     {}});
    cases.push_back({"no BoardRevision and no Switch",
                     ce6Vx3,
                     [] { SetReg(u"VOXA\\Version", u"DIPSwitch", 3); },
                     -1,
                     {}});
    // Model 3 on WCE 6.0 / WM 6.5: bit 0 of "DIPSwitch".
    for (const char* identity : {"VX7", "QZ4100K"}) {
        // Bits 0 and 1 are both set in 0x13, which model 1 would read as engine 2; model 3 looks
        // at bit 0 alone and gives 1. The case below clears just that bit.
        cases.push_back({"CE6 VX7 bit 0 set",
                         SetupFor(3, identity, -1, Detection::Switch),
                         [] { SetReg(u"VOXA\\Version", u"DIPSwitch", 0x13); },
                         1,
                         {}});
        cases.push_back({"CE6 VX7 bit 0 clear",
                         SetupFor(2, identity, -1, Detection::Switch),
                         [] { SetReg(u"VOXA\\Version", u"DIPSwitch", 0x12); },
                         0,
                         {}});
    }
    cases.push_back(
        {"CE6 VX7 without DIPSwitch", SetupFor(2, "VX7", -1, Detection::Switch), none, -1, {}});
    // Both registry values are present and would name an engine for a known model, so -1 shows
    // that neither is used without one.
    cases.push_back({"CE6 unknown model",
                     SetupFor(2, "ABC", -1, Detection::Switch),
                     [] {
                         SetReg(u"VOXA\\DIPSW", u"Scanner", 1);
                         SetReg(u"VOXA\\Version", u"DIPSwitch", 1);
                     },
                     -1,
                     {}});
    // WCE 5.0.
    auto dio1 = [](vxsim::Dio1State state, DWORD value) {
        return [state, value] { vxsim::SetDio1(state, value); };
    };
    const TerminalSetup ce5Vx5 = SetupFor(1, "VX5", -1, Detection::ModuleFile);
    // The lowest bit of the driver's value is the engine: 0x11 gives 1 and 0x10 gives 0, although
    // bit 4 is set in both.
    cases.push_back(
        {"CE5 no Version key: driver 0x11", ce5Vx5, dio1(vxsim::Dio1State::Value, 0x11), 1, {}});
    cases.push_back(
        {"CE5 no Version key: driver 0x10", ce5Vx5, dio1(vxsim::Dio1State::Value, 0x10), 0, {}});
    cases.push_back({"CE5 driver absent", ce5Vx5, dio1(vxsim::Dio1State::Absent, 0), -1, {box1}});
    cases.push_back({"CE5 driver failing", ce5Vx5, dio1(vxsim::Dio1State::Failing, 0), -1, {box2}});
    cases.push_back({"CE5 unknown model: the driver decides too",
                     SetupFor(1, "ABC", -1, Detection::ModuleFile),
                     dio1(vxsim::Dio1State::Value, 1),
                     1,
                     {}});
    // The driver stands ready with 1, but for model 2 it counts only while the Version key is
    // missing. The empty box list shows that this -1 is not a driver error.
    cases.push_back({"CE5 model 2 with a Version key",
                     ce5Vx5,
                     [] {
                         SetReg(u"VOXA\\Version", u"BoardRevision", 7);
                         vxsim::SetDio1(vxsim::Dio1State::Value, 1);
                     },
                     -1,
                     {}});
    const TerminalSetup ce5Vx3 = SetupFor(1, "VX3", -1, Detection::ModuleFile);
    const int dip04Bits[] = {0, 1, 0, 2};  // by bit 4 << 1 | bit 0
    // Bit 4 takes the place that bit 1 has on WCE 6.0. For 0x13, (0x13 >> 3) & 2 is 2 and bit 0
    // adds 1, so index 3 gives engine 2; for 0x52 bit 0 is clear, so index 2 gives 0. 0x11 and
    // 0x13 agree because bit 1 does not count.
    for (DWORD dip : {0x00u, 0x01u, 0x10u, 0x11u, 0x13u, 0x52u}) {
        cases.push_back({"CE5 VX3 DIPSwitch",
                         ce5Vx3,
                         [dip] {
                             SetReg(u"VOXA\\Version", u"BoardRevision", 7);
                             SetReg(u"VOXA\\Version", u"DIPSwitch", dip);
                         },
                         dip04Bits[((dip >> 3) & 2) | (dip & 1)],
                         {}});
    }
    cases.push_back({"CE5 VX3 revision 7 without DIPSwitch",
                     ce5Vx3,
                     [] { SetReg(u"VOXA\\Version", u"BoardRevision", 7); },
                     -1,
                     {}});
    // "DIPSwitch" 0x11 would give engine 2 from revision 7 on. Below that the driver's 3 decides,
    // and its bit 0 gives 1.
    cases.push_back({"CE5 VX3 revision 6: the driver",
                     ce5Vx3,
                     [] {
                         SetReg(u"VOXA\\Version", u"BoardRevision", 6);
                         SetReg(u"VOXA\\Version", u"DIPSwitch", 0x11);
                         vxsim::SetDio1(vxsim::Dio1State::Value, 3);
                     },
                     1,
                     {}});
    cases.push_back({"CE5 VX3 revision 6: driver absent",
                     ce5Vx3,
                     [] { SetReg(u"VOXA\\Version", u"BoardRevision", 6); },
                     -1,
                     {box1}});
    // Unlike models 1 and 2, this model asks the driver even with a Version key that carries a
    // revision of 7 or more.
    cases.push_back({"CE5 VX7: the driver",
                     SetupFor(1, "VX7", -1, Detection::ModuleFile),
                     [] {
                         SetReg(u"VOXA\\Version", u"BoardRevision", 9);
                         vxsim::SetDio1(vxsim::Dio1State::Value, 0);
                     },
                     0,
                     {}});
    cases.push_back({"CE5 VX7: driver failing",
                     SetupFor(1, "VX7", -1, Detection::ModuleFile),
                     [] {
                         SetReg(u"VOXA\\Version", u"BoardRevision", 9);
                         vxsim::SetDio1(vxsim::Dio1State::Failing, 0);
                     },
                     -1,
                     {box2}});
    // A Version key without a revision ends detection here: both "DIPSwitch" and the driver would
    // name engine 1, yet the result is -1. On WCE 6.0 the same gap falls back to "Switch".
    cases.push_back({"CE5 Version key without BoardRevision",
                     ce5Vx3,
                     [] {
                         SetReg(u"VOXA\\Version", u"DIPSwitch", 1);
                         vxsim::SetDio1(vxsim::Dio1State::Value, 1);
                     },
                     -1,
                     {}});
    cases.push_back({"unknown release",
                     SetupFor(0, "VX5", -1, Detection::Switch),
                     [] {
                         SetReg(u"VOXA\\DIPSW", u"Scanner", 1);
                         vxsim::SetDio1(vxsim::Dio1State::Value, 1);
                     },
                     -1,
                     {}});
    return cases;
}

TEST_F(IdentificationTest, TerminalImagesNameTheirEngine) {
    for (const EngineCase& c : EngineCases()) {
        SCOPED_TRACE(testing::Message() << c.name << " os " << c.setup.os << " " << c.setup.identity
                                        << " engine " << c.setup.engine);
        // SetUp runs once for the whole table, so the cache has to be emptied for each case;
        // otherwise the first Module.inf name found would answer for all later ones.
        g_nModuleInfType = -1;
        StartTerminal(c.setup);
        c.tweak();
        // Cleared after the tweak and before the Binding, so the comparison below counts only the
        // boxes that detection itself shows.
        vxsim::ClearMessageBoxes();
        Binding b;
        EXPECT_EQ(b.t.GetBarcodeType(), c.expected);
        EXPECT_EQ(vxsim::MessageBoxes(), c.boxes);
        // Every file and device handle is closed again.
        EXPECT_TRUE(vxsim::Handles().empty());
        // Detection reads, it never writes the binding.
        EXPECT_EQ(b.t.m_hBarcodeLIB, nullptr);
    }
}

TEST_F(IdentificationTest, DriverFailureShowsItsBoxOnEveryDetection) {
    // No SetDio1 call follows, and an image started like this has no driver, so each detection
    // fails. The failure is not remembered, hence two calls give two boxes.
    StartTerminal(SetupFor(1, "VX5", -1, Detection::ModuleFile));
    Binding b;
    EXPECT_EQ(b.t.GetBarcodeType(), -1);
    EXPECT_EQ(b.t.GetBarcodeType(), -1);
    EXPECT_EQ(vxsim::MessageBoxes().size(), 2u);
}

TEST_F(IdentificationTest, DriverAndSwitchLinesGoStraightToTheConsole) {
    StartTerminal(SetupFor(1, "VX5", -1, Detection::ModuleFile));
    vxsim::SetDio1(vxsim::Dio1State::Value, 0x11);
    vxsim::ClearConsole();
    EXPECT_EQ(Binding().t.GetBarcodeType(), 1);
    EXPECT_EQ(vxsim::ToUtf8(vxsim::ConsoleText()),
              "\t----> [GetReadDipSwitch] GetReadDipSwitch : 17 -> 1\r\n");

    StartTerminal(SetupFor(2, "VX3", -1, Detection::Switch));
    SetReg(u"VOXA\\Version", u"BoardRevision", 7);
    // 0x1B has bits 0 and 1 both set, so the low two bits are 3 and name engine 2. Both lines in
    // this test appear without g_bLogToConsole being set.
    SetReg(u"VOXA\\Version", u"DIPSwitch", 0x1B);
    vxsim::ClearConsole();
    EXPECT_EQ(Binding().t.GetBarcodeType(), 2);
    EXPECT_EQ(vxsim::ToUtf8(vxsim::ConsoleText()), "-> Dip SW dwData : 0x1B\r\n");
}

TEST_F(IdentificationTest, ModuleInfConsoleLines) {
    // Indexed by engine code. Code 5 prints no line at all although it is detected like the
    // others, so its entry is empty.
    const char* lines[] = {"FILE::SE955\r\n",  "FILE::IT5300\r\n", "FILE::N5600\r\n",
                           "FILE::SE4500\r\n", "FILE::N4313\r\n",  "",
                           "FILE::EX25\r\n"};
    for (int engine = 0; engine <= 6; ++engine) {
        g_nModuleInfType = -1;
        StartTerminal(SetupFor(2, "VX5", engine, Detection::ModuleFile));
        vxsim::ClearConsole();
        EXPECT_EQ(Binding().t.GetBarcodeType(), engine);
        EXPECT_EQ(vxsim::ToUtf8(vxsim::ConsoleText()), lines[engine]) << engine;
    }
}

// The progress lines detection reports through the diagnostic print.
TEST_F(IdentificationTest, DetectionReportsThroughTheDiagnosticPrint) {
    // The flag is a global, so it is cleared by a destructor, which also runs when the test is
    // left early by a failed ASSERT. Otherwise the console texts of later tests would gain extra
    // lines.
    struct ConsoleOn {
        ConsoleOn() { g_bLogToConsole = 1; }
        ~ConsoleOn() { g_bLogToConsole = 0; }
    } consoleOn;
    struct Case {
        TerminalSetup setup;
        std::function<void()> tweak;
        int expected;
        std::string console;
    };
    // Only the "[WRAPPER]" lines depend on the flag; the "FILE::" line is printed either way, and
    // not for engine 5. In the last case 0x71 & 0x50 is 0x50, and bits 4 and 0 are both set, which
    // gives engine 2.
    const Case cases[] = {
        {SetupFor(2, "VX5", 3, Detection::ModuleFile), [] {}, 3,
         "[WRAPPER]----> Module.inf found : Nand\\QZApp\\Module.inf \r\n"
         "[WRAPPER]Module Name : SE4500\r\n\r\n"
         "FILE::SE4500\r\n"},
        {SetupFor(3, "VX5", 5, Detection::ModuleFile), [] {}, 5,
         "[WRAPPER]----> Module.inf found : Nand\\VOXAApp\\VX_BarcodeTray\\Module.inf \r\n"
         "[WRAPPER]Module Name : SE4750\r\n\r\n"},
        {SetupFor(1, "VX3", -1, Detection::ModuleFile),
         [] {
             SetReg(u"VOXA\\Version", u"BoardRevision", 7);
             SetReg(u"VOXA\\Version", u"DIPSwitch", 0x71);
         },
         2, "[WRAPPER]dwData : 71 dwData & 0x50 : 50\r\n"},
    };
    for (const Case& c : cases) {
        g_nModuleInfType = -1;
        StartTerminal(c.setup);
        c.tweak();
        vxsim::ClearConsole();
        EXPECT_EQ(Binding().t.GetBarcodeType(), c.expected);
        EXPECT_EQ(vxsim::ToUtf8(vxsim::ConsoleText()), c.console);
    }
}

TEST_F(IdentificationTest, ModuleInfResultLastsForTheProcess) {
    StartTerminal(SetupFor(2, "VX5", 3, Detection::ModuleFile));
    // A rival answer: once the file is deleted, a fresh detection would return 1, so a 3 after
    // that point can only come from the cache. Each Binding() is a new object, so the cache does
    // not live in the binding.
    SetReg(u"VOXA\\DIPSW", u"Scanner", 1);
    EXPECT_EQ(Binding().t.GetBarcodeType(), 3);
    ASSERT_TRUE(DeleteFileW(kInfQZ));
    vxsim::ClearConsole();
    EXPECT_EQ(Binding().t.GetBarcodeType(), 3);
    EXPECT_EQ(vxsim::ConsoleText(), u"");  // nothing opened, nothing printed
    // A fresh process reads the switch.
    g_nModuleInfType = -1;
    EXPECT_EQ(Binding().t.GetBarcodeType(), 1);
}

TEST_F(IdentificationTest, ModuleInfInstalledAfterAFailedAttemptIsFound) {
    StartTerminal(SetupFor(2, "VX5", -1, Detection::ModuleFile));
    // A -1 is also the mark of an empty cache, so a failed attempt leaves nothing behind and the
    // next detection opens the file again.
    EXPECT_EQ(Binding().t.GetBarcodeType(), -1);
    WriteFile(kInfQZ, "IT5300");
    EXPECT_EQ(Binding().t.GetBarcodeType(), 1);
}

TEST_F(IdentificationTest, ModuleInfCacheLastsForTheLoadedLibraryOnly) {
    StartTerminal(SetupFor(2, "VX5", 3, Detection::ModuleFile));
    SetReg(u"VOXA\\DIPSW", u"Scanner", 1);
    auto moduleType = [this] {
        int32_t nType = 99;
        EXPECT_EQ(VX_CALL(VXBarcodeGetBarcodeModuleType)(&nType), 1);
        return nType;
    };
    ASSERT_NE(LoadWrapper(false), nullptr);
    EXPECT_EQ(moduleType(), 3);
    ASSERT_TRUE(DeleteFileW(kInfQZ));
    EXPECT_EQ(moduleType(), 3);
    // Nothing here resets the cache by hand: the unload drops the library's own globals and the
    // next load starts with fresh ones. With Module.inf gone, the switch then answers 1.
    UnloadWrapper();
    ASSERT_NE(LoadWrapper(false), nullptr);
    EXPECT_EQ(moduleType(), 1);
}

// ---- Folders ---------------------------------------------------------------------

TEST_F(IdentificationTest, StorageFolderFillsItsThirtyCharactersAndNoMore) {
    StartTerminal(SetupFor(2, "VX5", 3, Detection::ModuleFile));
    const char16_t kProfile[] = u"System\\StorageManager\\Profiles\\NAND\\FATFS";
    struct Case {
        std::vector<BYTE> bytes;  // the "Folder" value; empty: missing
        std::u16string expected;
    };
    auto utf16 = [](const std::u16string& text, bool terminated) {
        std::vector<BYTE> bytes(text.size() * 2 + (terminated ? 2 : 0), 0);
        std::memcpy(bytes.data(), text.data(), text.size() * 2);
        return bytes;
    };
    const std::u16string n29(29, u'f');
    const Case cases[] = {
        {utf16(u"Flash", true), u"Flash"},
        {utf16(u"Flash", false), u"Flash"},  // short, unterminated: the rest is zero
        {utf16(n29, true), n29},
        {utf16(n29 + u"g", false), u""},  // fills the buffer with no terminator
        {utf16(n29 + u"g", true), u""},   // one character too long
        {{}, u""},
    };
    for (const Case& c : cases) {
        if (c.bytes.empty()) {
            DeleteRegValue(kProfile, u"Folder");
        } else {
            ASSERT_TRUE(vxtest::WriteRegBytes(kProfile, u"Folder", REG_SZ, c.bytes));
        }
        WCHAR szBuffer[40];
        // Every WCHAR becomes 0xBDBD, which is not zero, so the text compares equal only if the
        // function writes the terminator itself, and a write at index 30 or beyond shows up below.
        memset(szBuffer, 0xbd, sizeof(szBuffer));
        Binding b;
        // A missing or overlong "Folder" still counts as success as long as the profile key opens;
        // the name is then empty and the platform folder becomes "\QZApp\".
        EXPECT_TRUE(b.t.GetStorageFolder(szBuffer));
        EXPECT_EQ(std::u16string(szBuffer), c.expected);
        for (int i = 30; i < 40; ++i) EXPECT_EQ(szBuffer[i], 0xbdbd) << "written past 30";
        EXPECT_EQ(S(b.t.GetPlatformAppFolder()), c.expected + u"\\QZApp\\");
    }
    // Without the profile key there is no folder, and the buffer is untouched.
    HKEY hKey = nullptr;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\NAND", 0, 0, &hKey),
        ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(hKey, u"FATFS"), ERROR_SUCCESS);
    RegCloseKey(hKey);
    WCHAR szBuffer[30] = {u'k', 0};
    Binding b;
    EXPECT_FALSE(b.t.GetStorageFolder(szBuffer));
    EXPECT_EQ(std::u16string(szBuffer), u"k");
    EXPECT_EQ(S(b.t.GetPlatformAppFolder()), u"");
}

TEST_F(IdentificationTest, EachReleaseHasItsPlatformFolder) {
    // An unknown release reads "Folder" of HKEY_LOCAL_MACHINE itself: none.
    const char16_t* expected[] = {u"\\", u"Nand\\QZApp\\", u"Nand\\QZApp\\",
                                  u"Nand\\VOXAApp\\VX_BarcodeTray\\"};
    for (int os = 0; os <= 3; ++os) {
        StartTerminal(SetupFor(os, "VX5", -1, Detection::Switch));
        EXPECT_EQ(S(Binding().t.GetPlatformAppFolder()), expected[os]) << os;
        // The builder's path starts with a backslash and the library's does not, so one is put in
        // front before comparing. On release 0 both are a single backslash.
        const std::u16string built = vxsim::PlatformAppFolder(os, u"Nand");
        EXPECT_EQ(built, os == 0 ? std::u16string(u"\\") : u"\\" + std::u16string(expected[os]))
            << os;
    }
}

TEST_F(IdentificationTest, ProgramFolderEndsAtTheLastBackslash) {
    struct Case {
        std::u16string program;
        std::u16string folder;
    };
    // The last backslash is kept, so a file name can be appended directly. A path without one
    // gives an empty folder rather than the whole name.
    const Case cases[] = {
        {u"\\Program Files\\Demo\\demo.exe", u"\\Program Files\\Demo\\"},
        {u"\\demo.exe", u"\\"},
        {u"demo.exe", u""},
    };
    StartTerminal(TerminalSetup{});
    for (const Case& c : cases) {
        vxsim::Profile profile = vxsim::CurrentProfile();
        profile.programPath = c.program;
        vxsim::UpdateProfile(profile);
        EXPECT_EQ(S(Binding().t.GetAppFolder()), c.folder) << vxsim::ToUtf8(c.program);
    }
}

TEST_F(IdentificationTest, EngineLibraryNames) {
    const char16_t* names[] = {u"",
                               u"QZ_Barcode1D.dll",
                               u"QZ_Barcode2D.dll",
                               u"QZ_Barcode2D_GEN6.dll",
                               u"QZ_Barcode2D_SE4500.dll",
                               u"QZ_Barcode1D_N4313.dll",
                               u"QZ_Barcode2D_SE4500.dll",
                               u"QZ_Barcode2D_EX25.dll",
                               u""};
    CBarcodeTemplate t;
    // Runs one code past each end: -1 and 7 have no library and give an empty name, and type + 1
    // maps -1 to 7 onto the nine entries. Types 3 and 5 share one library file, so the name cannot
    // be turned back into a type.
    for (int type = -1; type <= 7; ++type) {
        EXPECT_EQ(S(t.GetBarcodeDllName(type)), names[type + 1]) << type;
        EXPECT_EQ(vxsim::EngineLibraryName(type), names[type + 1]) << type;
    }
}

TEST_F(IdentificationTest, BuilderRefusesWhatTheBoardCannotName) {
    // The two entries for release 0 differ in how the engine would be named, by Module.inf or by a
    // switch. Detection on that release uses neither, so the builder must refuse both.
    const TerminalSetup refused[] = {
        SetupFor(2, "VX3", 3, Detection::Switch),  // a VX3's switch names 0..2 only
        SetupFor(2, "VX7", 2, Detection::Switch),  // a VX7's only 0 and 1
        SetupFor(1, "VX5", 3, Detection::Switch),  // WCE 5.0 boards: 0..2
        SetupFor(2, "ABC", 0, Detection::Switch),  // no model
        SetupFor(0, "VX5", 3, Detection::ModuleFile), SetupFor(0, "VX5", 0, Detection::Switch),
    };
    for (const TerminalSetup& setup : refused) {
        vxtest::TempDir dir;
        std::string error;
        EXPECT_FALSE(vxsim::BuildTerminal(dir.path(), setup, &error))
            << setup.os << " " << setup.identity << " " << setup.engine;
        EXPECT_FALSE(error.empty());
        // The builder has to give a reason, and it must be a single line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
