// The support check on terminal images whose engine library carries a
// stamped version: the matrix, the version probe and the report lines.
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "diag/diag.h"
#include "vx_test.h"

using vxsim::Detection;
using vxsim::LibraryPlace;
using vxsim::TerminalSetup;

namespace {

// Checks how CVX_BarcodeWrapperApp decides whether a terminal is supported, from its engine, its
// OS release and the fourth number of the engine library's version. A test starts a simulated
// terminal, builds the application object on it, then compares DllEnable, GetDllMinorVersion or
// the console report with a table. The fixture's SetUp starts no terminal, so each test must do so
// before it creates the object. The global g_nModuleInfType outlives a single case and is set back
// to -1 for each new one.
class SupportCheckTest : public vxtest::TerminalTest {
protected:
    void SetUp() override {
        g_nModuleInfType = -1;
        g_bLogToConsole = 1;  // the report lines are read from the console
    }
    // The switches are process-wide, so they are put back before the base class takes the terminal
    // down; a later test would otherwise inherit console output.
    void TearDown() override {
        g_bLogToConsole = 0;
        g_nModuleInfType = -1;
        vxtest::TerminalTest::TearDown();
    }
    // Replaces the current terminal, so one test can walk a whole table. The version must hold at
    // least four numbers, since the loop reads entries 0 to 3 without looking at the size.
    void Start(int os, int engine, std::vector<WORD> version,
               LibraryPlace place = LibraryPlace::PlatformFolder) {
        TerminalSetup setup;
        setup.os = os;
        setup.engine = engine;
        for (int i = 0; i < 4; ++i) setup.version[i] = version[i];
        setup.place = place;
        StartTerminal(setup);
        // Cleared again here because SetUp runs once per test, while a table loop calls Start once
        // per row.
        g_nModuleInfType = -1;
    }
};

// The os field indexes kOSLines (1 to 3 in the table). The engine field runs from -1 for no engine
// to 6, one below its place in kEngineLines.
struct MatrixCase {
    int os;
    int engine;
    std::vector<WORD> version;
    bool supported;
    int osAtCheck;  // the release the check sees (-1: the same)
};

// The order is fixed by the lookup at engine + 1: -1 picks the UNKNOWN line, 1 picks index 2,
// IT5x00, and 6 picks the last, EX25.
const char* const kEngineLines[] = {"Barcode UNKNOWN\r\n",   "BARCODE\t[SE955/965]\r\n",
                                    "BARCODE\t[IT5x00]\r\n", "BARCODE\t[N56xx]\r\n",
                                    "BARCODE\t[SE4500]\r\n", "BARCODE\t[N4313]\r\n",
                                    "BARCODE\t[SE4750]\r\n", "BARCODE\t[EX25]\r\n"};
// Indexed by the release number itself, with 0 for an unknown release.
const char* const kOSLines[] = {"UNKNOWN OS\r\n", "OS\t\t[WCE 5.0]\r\n", "OS\t\t[WCE 6.0]\r\n",
                                "OS\t\t[WM 6.5]\r\n"};

TEST_F(SupportCheckTest, MatrixOfEngineReleaseAndLibraryVersion) {
    const MatrixCase cases[] = {
        // IT5x00: 21 on WCE 5.0, 16 on the newer releases.
        {1, 1, {1, 0, 0, 21}, true, -1},
        {1, 1, {1, 0, 0, 20}, false, -1},
        {2, 1, {1, 0, 0, 16}, true, -1},
        {2, 1, {1, 0, 0, 15}, false, -1},
        {3, 1, {1, 0, 0, 16}, true, -1},
        {3, 1, {9, 9, 9, 15}, false, -1},
        // N56xx: 8 on WCE 5.0, 10 on the newer releases; only the fourth
        // number counts.
        {1, 2, {1, 0, 0, 8}, true, -1},
        {1, 2, {1, 0, 0, 7}, false, -1},
        {1, 2, {2, 0, 0, 5}, false, -1},
        {1, 2, {1, 0, 0, 9}, true, -1},
        {2, 2, {1, 0, 0, 10}, true, -1},
        {2, 2, {1, 0, 0, 9}, false, -1},
        {3, 2, {1, 0, 0, 10}, true, -1},
        {3, 2, {1, 0, 1, 9}, false, -1},
        // SE955/965 everywhere, whatever the version.
        {1, 0, {0, 0, 0, 0}, true, -1},
        {2, 0, {1, 0, 0, 1}, true, -1},
        {3, 0, {1, 0, 0, 1}, true, -1},
        {2, 0, {1, 0, 0, 1}, true, 0},  // the release reads as unknown at the check
        {2, 1, {1, 0, 0, 99}, false, 0},
        {2, 3, {1, 0, 0, 99}, false, 0},
        // SE4500, N4313, SE4750, EX25: newer releases only.
        {1, 3, {1, 0, 0, 99}, false, -1},
        {1, 4, {1, 0, 0, 99}, false, -1},
        {1, 5, {1, 0, 0, 99}, false, -1},
        {1, 6, {1, 0, 0, 99}, false, -1},
        {2, 3, {0, 0, 0, 0}, true, -1},
        {2, 4, {0, 0, 0, 0}, true, -1},
        {3, 5, {0, 0, 0, 0}, true, -1},
        {3, 6, {0, 0, 0, 0}, true, -1},
        // No engine.
        {2, -1, {1, 0, 0, 30}, false, -1},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "os " << c.os << " engine " << c.engine << " v " << c.version[0] << "."
                     << c.version[1] << "." << c.version[2] << "." << c.version[3]);
        Start(c.os, c.engine, c.version);
        CVX_BarcodeWrapperApp app;
        int osAtCheck = c.os;
        // The release changes to 7.0 after the object was built, so the expected unknown release
        // appears only if DllEnable reads it again instead of keeping an earlier answer.
        if (c.osAtCheck >= 0) {
            vxsim::Profile profile = vxsim::CurrentProfile();
            profile.osMajor = 7;
            profile.osMinor = 0;
            vxsim::UpdateProfile(profile);
            osAtCheck = c.osAtCheck;
        }
        // Drops what the start and the constructor printed, so the lines found below come from
        // DllEnable.
        vxsim::ClearConsole();
        EXPECT_EQ(app.DllEnable() != FALSE, c.supported);
        const std::string console = Console();
        // Searching for both lines as one string also proves that they are adjacent and in this
        // order. For engine 1 on release 2 it is the IT5x00 line followed at once by the WCE 6.0
        // line. A colour code between them would break the match.
        EXPECT_NE(console.find(std::string("[WRAPPER]") + kEngineLines[c.engine + 1] + "[WRAPPER]" +
                               kOSLines[osAtCheck]),
                  std::string::npos)
            << console;
        EXPECT_NE(console.find("[CVX_BarcodeWrapperApp::DllEnable] entry"), std::string::npos);
        EXPECT_NE(console.find("[CVX_BarcodeWrapperApp::DllEnable] exit"), std::string::npos);
        EXPECT_EQ(app.m_cBarcodeTemplate.m_nOSVersion, osAtCheck);  // refreshed by the check
    }
}

// The four version numbers differ in most rows, so returning the wrong one would show. 65535 is
// the largest WORD and must come back as a positive int, distinct from the -1 that means no
// version.
TEST_F(SupportCheckTest, MinorVersionIsTheFourthNumberOfTheLibraryNamedByBarcodePath) {
    struct Case {
        int engine;
        std::vector<WORD> version;
        LibraryPlace place;
        int expected;
    };
    const Case cases[] = {
        {1, {1, 0, 0, 21}, LibraryPlace::PlatformFolder, 21},
        {2, {7, 6, 5, 65535}, LibraryPlace::ProgramFolder, 65535},
        {5, {1, 2, 3, 4}, LibraryPlace::PlatformFolder, 4},  // the SE4500's file
        {0, {1, 0, 0, 3}, LibraryPlace::Nowhere, -1},
        {6, {1, 0, 0, 30}, LibraryPlace::PlatformFolder, -1},  // never probed
        {-1, {1, 0, 0, 30}, LibraryPlace::PlatformFolder, -1},
    };
    for (const Case& c : cases) {
        Start(2, c.engine, c.version, c.place);
        CVX_BarcodeWrapperApp app;
        EXPECT_EQ(app.GetDllMinorVersion(), c.expected) << c.engine;
    }
}

TEST_F(SupportCheckTest, MissingOrUnfittingBarcodePathGivesNoVersion) {
    const char16_t kKey[] = u"Quazenport\\Barcode";
    Start(2, 1, {1, 0, 0, 21});
    CVX_BarcodeWrapperApp app;
    // Shows that the probe works on this terminal first, so each -1 below is due to the registry
    // change made just before it.
    ASSERT_EQ(app.GetDllMinorVersion(), 21);

    // 255 characters with no terminator do not fit the 255-character buffer.
    std::u16string folder;
    ASSERT_TRUE(vxtest::ReadRegString(kKey, u"BarcodePath", &folder));
    // Trailing backslashes pad the folder to exactly 255 characters. The folder must not be longer
    // than that, or the unsigned subtraction would wrap to a huge count.
    std::u16string filled = folder + std::u16string(255 - folder.size(), u'\\');
    // Two bytes per character make 510 bytes, written raw so that the stored size is exactly this.
    std::vector<BYTE> bytes(filled.size() * 2);
    std::memcpy(bytes.data(), filled.data(), bytes.size());
    ASSERT_TRUE(vxtest::WriteRegBytes(kKey, u"BarcodePath", REG_SZ, bytes));
    EXPECT_EQ(app.GetDllMinorVersion(), -1);

    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, 0, &hKey), ERROR_SUCCESS);
    // Only the value goes here and the key still opens; further down the key itself is deleted, so
    // both ways of lacking the path are tried.
    ASSERT_EQ(RegDeleteValueW(hKey, u"BarcodePath"), ERROR_SUCCESS);
    RegCloseKey(hKey);
    EXPECT_EQ(app.GetDllMinorVersion(), -1);
    EXPECT_FALSE(app.DllEnable());  // IT5x00 needs a version

    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Quazenport", 0, 0, &hKey), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(hKey, u"Barcode"), ERROR_SUCCESS);
    RegCloseKey(hKey);
    EXPECT_EQ(app.GetDllMinorVersion(), -1);
}

TEST_F(SupportCheckTest, CurrentFilePathIsTheProgramFolder) {
    TerminalSetup setup;
    // A program in the root folder is the short case: everything after the last backslash is cut
    // and the backslash stays, leaving "\".
    setup.profile.programPath = u"\\demo.exe";
    StartTerminal(setup);
    CVX_BarcodeWrapperApp app;
    EXPECT_EQ(std::u16string(app.GetCurrentFilePath().GetString()), u"\\");
    vxsim::Profile profile = vxsim::CurrentProfile();
    profile.programPath = u"\\Nand\\Apps\\Scan\\scan.exe";
    // The same object must follow the new program path, so a folder remembered from the first call
    // would fail here.
    vxsim::UpdateProfile(profile);
    vxsim::ClearConsole();
    EXPECT_EQ(std::u16string(app.GetCurrentFilePath().GetString()), u"\\Nand\\Apps\\Scan\\");
    EXPECT_NE(Console().find("[CVX_BarcodeWrapperApp::GetCurrentFilePath] exit"),
              std::string::npos);
}

}  // namespace
