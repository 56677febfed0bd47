// The open sequence under the virtual clock: its exact durations, the tray
// program, "WaitEvent", a refused or failing open, the engine's defaults.
#include <string>
#include <vector>

#include "keys_support.h"

namespace keystest {
namespace {

// One open on a terminal of the family; the clock's advance across it.
struct DurationCase {
    // Ends up in the test's name through the generator below, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    Family family;
    bool tray;
    // How many close requests the tray program ignores before it obeys one. With 2, the third
    // request succeeds, so closeRequests is 3.
    int trayIgnoreClose;
    // True when "WaitEvent" is already set as the open starts. The open then asks nothing of the
    // tray program, which is why trayAfter stays true in that case.
    bool waitEventSignalled;
    // Exact milliseconds of virtual time. TrayIgnoresTwo: 500 + 3 passes of 1100 + 100 for the
    // last pass + 200 = 4100. A signalled event leaves just 500 + 200 = 700.
    DWORD expectedMs;
    int closeRequests;
    bool trayAfter;
};

// 500 ms pause + 200 ms final wait; a known release adds the 100 ms event
// wait of the last pass and 1100 ms for every pass that still finds the tray.
const DurationCase kDurationCases[] = {
    {"NoTray", kCE6VX5, false, 0, false, 800, 0, false},
    {"TrayClosesAtOnce", kCE6VX5, true, 0, false, 1900, 1, false},
    {"TrayIgnoresTwo", kCE6VX5, true, 2, false, 4100, 3, false},
    {"TrayOnCE5", kCE5VX3, true, 0, false, 1900, 1, false},
    {"TrayOnWM65", kWM65VX7, true, 0, false, 1900, 1, false},
    {"WaitEventSignalled", kCE6VX5, true, 0, true, 700, 0, true},
};

class OpenDuration : public KeysTest, public ::testing::WithParamInterface<DurationCase> {};

// The tray's behaviour is part of the terminal's profile, so it is filled in before StartTerminal
// gets the setup. The window must exist after the open in each case, even where the tray program
// is still running.
TEST_P(OpenDuration, FollowsFromThePausesAndPasses) {
    const DurationCase& c = GetParam();
    vxsim::TerminalSetup setup;
    setup.os = c.family.os;
    setup.identity = c.family.identity;
    setup.engine = c.family.engine;
    setup.profile.trayRunning = c.tray;
    setup.profile.trayIgnoreClose = c.trayIgnoreClose;
    StartTerminal(setup);
    ASSERT_NE(LoadWrapper(), nullptr);
    // The durations are compared for equality, which holds only while time advances by the waits
    // themselves. On a real clock scheduling would add stray milliseconds.
    ASSERT_TRUE(vxsim::VirtualClock());
    ASSERT_EQ(vxsim::TrayRunning(), c.tray);
    // Signalled after the wrapper is loaded and before the open, so the open finds the event
    // already set.
    if (c.waitEventSignalled) vxsim::SignalWaitEvent();

    const DWORD start = GetTickCount();
    EXPECT_EQ(Open(), 1);
    // Both ticks are unsigned, so the difference stays right even if the counter wraps between
    // them.
    EXPECT_EQ(GetTickCount() - start, c.expectedMs);
    EXPECT_EQ(vxsim::TrayCloseRequests(), c.closeRequests);
    EXPECT_EQ(vxsim::TrayRunning(), c.trayAfter);
    EXPECT_NE(MsgWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Opens, OpenDuration, ::testing::ValuesIn(kDurationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusal comes before the first pause: no time passes, and the running tray program gets no
// close request. The engine is not opened either, so there is no window.
TEST_F(KeysTest, UnsupportedTerminalIsRefusedAtOnce) {
    // The SE4500 is not supported under Windows CE 5.0.
    Boot({"CE5_SE4500", 1, "VX3", 3}, true);
    vxsim::ClearJournal();
    const DWORD start = GetTickCount();
    EXPECT_EQ(Open(), -13);
    EXPECT_EQ(GetTickCount() - start, 0u);
    EXPECT_EQ(vxsim::TrayCloseRequests(), 0);
    EXPECT_TRUE(vxsim::TrayRunning());
    EXPECT_EQ(Count(Console(), "Dll UNSUPPORT\r\n"), 1);
    EXPECT_TRUE(vxtest::JournalOf("QZImagerOpen").empty());
    EXPECT_EQ(MsgWindow(), nullptr);
}

// A console line as the diagnostic twin writes it at a coloured level.
std::string Coloured(const char* colour, const std::string& text) {
    // The line end in the text falls inside the colour codes: colour 32 and text "a\r\n" give
    // ESC[32m, [WRAPPER]a, the line end, then ESC[0m. Expected lines can therefore be joined by
    // plain concatenation.
    return std::string("\x1b[") + colour + "m[WRAPPER]" + text + "\x1b[0m";
}
// Entry and exit lines share colour 33; what is "entry" or "exit".
std::string Trace(const std::string& name, const char* what) {
    return Coloured("33", "[" + name + "] " + what + "\r\n");
}

// The calling program's path comes first, at level 3, before the export's
// own entry line; the tray program is closed inside the open's trace.
TEST_F(KeysTest, OpenAndCloseLogTheProgramBeforeTheirTrace) {
    Boot(kCE6VX5, true);
    const std::string program = vxsim::ToUtf8(vxsim::CurrentProfile().programPath);
    // Booting may have written lines of its own; emptying the console makes position 0 the first
    // line of the open.
    vxsim::ClearConsole();
    ASSERT_EQ(Open(), 1);
    std::string console = Console();
    // The two lines are searched as one string and must be found at 0, which proves both that they
    // come first and that nothing stands between them.
    EXPECT_EQ(console.find(Coloured("32", "OPEN : [" + program + "]\r\n") +
                           Trace("VXBarcodeOpen", "entry")),
              0u);
    const size_t kill = console.find(Trace("CVX_BarcodeWrapperApp::KillProcessByName", "entry"));
    // npos is the largest size_t, so a missing kill line would satisfy the next comparison; it is
    // ruled out here first.
    EXPECT_NE(kill, std::string::npos);
    EXPECT_LT(console.find(Trace("CVX_BarcodeWrapperApp::DllEnable", "exit")), kill);
    EXPECT_LT(kill, console.find(Trace("CVX_BarcodeWrapperApp::LoadHotKey", "entry")));
    const std::string openExit = Trace("VXBarcodeOpen", "exit");
    // The last occurrence must end exactly where the console ends, so nothing is logged after the
    // export's exit line.
    EXPECT_EQ(console.rfind(openExit), console.size() - openExit.size());

    vxsim::ClearConsole();
    ASSERT_EQ(Close(), 1);
    console = Console();
    // UNLoadHotKey follows the entry line directly: releasing the keys is the first traced step of
    // a close.
    EXPECT_EQ(console.find(Coloured("32", "Close [" + program + "]\r\n") +
                           Trace("VXBarcodeClose", "entry") +
                           Trace("CVX_BarcodeWrapperApp::UNLoadHotKey", "entry")),
              0u);
    const std::string closeExit = Trace("VXBarcodeClose", "exit");
    EXPECT_EQ(console.rfind(closeExit), console.size() - closeExit.size());
}

// Both refusals of an open are level-2 lines inside the open's trace.
TEST_F(KeysTest, RefusedAndFailedOpensLogAtLevelTwo) {
    Boot({"CE5_SE4500", 1, "VX3", 3});
    vxsim::ClearConsole();
    EXPECT_EQ(Open(), -13);
    // One joined string again: after DllEnable returns, the refusal is the only line before the
    // open's own exit.
    EXPECT_NE(Console().find(Trace("CVX_BarcodeWrapperApp::DllEnable", "exit") +
                             Coloured("34", "Dll UNSUPPORT\r\n") + Trace("VXBarcodeOpen", "exit")),
              std::string::npos);

    // A second terminal in the same test. This one passes the support check, but its engine fails,
    // and the engine's own code comes back from the open and in the log line.
    vxsim::TerminalSetup setup;
    setup.profile.engineOpenResult = -5;
    StartTerminal(setup);
    ASSERT_NE(LoadWrapper(), nullptr);
    vxsim::ClearConsole();
    EXPECT_EQ(Open(), -5);
    EXPECT_EQ(Count(Console(), Coloured("34", "Barcode Open False [-5]\r\n")), 1);
}

// Zero counts as a failure just as a negative answer does.
TEST_F(KeysTest, EngineAnsweringZeroGetsNoWindowAndNoDefaults) {
    vxsim::TerminalSetup setup;
    setup.profile.engineOpenResult = 0;
    StartTerminal(setup);
    ASSERT_NE(LoadWrapper(), nullptr);
    vxsim::ClearJournal();
    const DWORD start = GetTickCount();
    EXPECT_EQ(Open(), 0);
    // The engine is asked only after the pauses, so a failed open costs as much as a good one
    // without a tray program: 500 + 100 + 200.
    EXPECT_EQ(GetTickCount() - start, 800u);
    EXPECT_EQ(Count(Console(), "Barcode Open False [0]\r\n"), 1);
    EXPECT_EQ(MsgWindow(), nullptr);
    // The receive type is set before the engine is opened, so it is journalled even here. The
    // other defaults would follow a successful open.
    EXPECT_EQ(vxtest::JournalNames(),
              (std::vector<std::string>{"QZImagerSetReceiveType", "QZImagerOpen"}));
    // A later open may be tried.
    vxsim::SetEngineOpenResult(1);
    // No close is needed between the failed open and the next one.
    EXPECT_EQ(Open(), 1);
    EXPECT_NE(MsgWindow(), nullptr);
}

TEST_F(KeysTest, DefaultsFollowTheOpenInOrder) {
    Boot(kCE6VX5);
    vxsim::ClearJournal();
    ASSERT_EQ(Open(), 1);
    const std::vector<vxsim::JournalEntry> journal = vxsim::Journal();
    // The receive type appears twice, once before and once after QZImagerOpen. The sound path is
    // left out of the table because its second argument is not compared here; DefaultSoundFile
    // checks the file.
    const std::vector<std::pair<std::string, std::vector<int64_t>>> expected = {
        {"QZImagerSetReceiveType", {0}},  {"QZImagerOpen", {0}},
        {"QZImagerSetReceiveType", {0}},  {"QZImagerSetTimeOut", {3000}},
        {"QZImagerSetSoundType", {1, 1}}, {"QZImagerSetSoundType", {0, 0}},
    };
    // Must stop the test on a mismatch, as the loop indexes the journal by the table's size. The
    // extra entry is the sound path.
    ASSERT_EQ(journal.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(journal[i].entry, expected[i].first) << i;
        EXPECT_EQ(journal[i].args, expected[i].second) << i;
    }
    EXPECT_EQ(journal.back().entry, "QZImagerSetSoundPath");
    ASSERT_EQ(journal.back().args.size(), 2u);
    EXPECT_EQ(journal.back().args[0], 1);
}

// The release's default sound file, as the engine was given it.
struct SoundCase {
    Family family;
    std::u16string path;
};

// The two CE families share one path, while WM65 has its own folder. None of the paths starts with
// a backslash.
const SoundCase kSoundCases[] = {
    {kCE5VX3, u"Nand\\QZApp\\QZ_Barcode.wav"},
    {kCE6VX5, u"Nand\\QZApp\\QZ_Barcode.wav"},
    {kWM65VX7, u"Nand\\VOXAApp\\VX_BarcodeTray\\QZ_Barcode.wav"},
};

class DefaultSoundFile : public KeysTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(DefaultSoundFile, IsTheStorageFolderAndTheReleasesSuffix) {
    Boot(GetParam().family);
    ASSERT_EQ(Open(), 1);
    // Zero-filled, so the string built from it ends properly, and is empty, even if the call
    // writes nothing.
    char16_t path[512] = {};
    VX_CALL(VXBarcodeGetSoundPath)(1, reinterpret_cast<intptr_t>(path));
    EXPECT_EQ(std::u16string(path), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Releases, DefaultSoundFile, ::testing::ValuesIn(kSoundCases),
                         [](const auto& info) { return std::string(info.param.family.name); });

// For this engine the time-out default is skipped altogether instead of failing the open; both
// sound types are still set.
TEST_F(KeysTest, ExTwentyFiveOpensThoughItHasNoTimeOut) {
    Boot({"CE6_EX25", 2, "VX5", 6});
    vxsim::ClearJournal();
    EXPECT_EQ(Open(), 1);
    EXPECT_TRUE(vxtest::JournalOf("QZImagerSetTimeOut").empty());
    EXPECT_EQ(vxtest::JournalOf("QZImagerSetSoundType").size(), 2u);
    EXPECT_NE(MsgWindow(), nullptr);
}

// Opened twice with no close between, so a handle kept by either open would still be in the table.
TEST_F(KeysTest, OpenLeavesNoHandleOfWaitEventOpen) {
    Boot(kCE6VX5, true);
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(Open(), 1);
    for (const vxsim::HandleInfo& h : vxsim::Handles()) {
        EXPECT_NE(h.name, u"WaitEvent") << h.kind;
    }
}

// The engine's close is called even though nothing was opened, and its answer is what Close
// returns.
TEST_F(KeysTest, CloseWithoutOpenUnregistersNothingAndAnswersTheEngine) {
    Boot(kCE6VX5);
    vxsim::ClearJournal();
    EXPECT_EQ(Close(), 1);
    EXPECT_EQ(vxtest::JournalNames(), (std::vector<std::string>{"QZImagerClose"}));
    EXPECT_FALSE(ClassRegistered());
}

// With no engine to ask, the close reports -1 and not the -13 of the refused open.
TEST_F(KeysTest, CloseWithoutAnEngineAnswersMinusOne) {
    Boot({"CE6_NoEngine", 2, "VX5", -1});
    EXPECT_EQ(Open(), -13);
    EXPECT_EQ(Close(), -1);
}

// Disabling covers neither export: the window is still created by the open and taken down by the
// close.
TEST_F(KeysTest, OpenAndCloseWorkWithTheScannerFunctionsDisabled) {
    Boot(kCE6VX5);
    VX_CALL(VXBarcodeSetEnable)(0);
    EXPECT_EQ(Open(), 1);
    EXPECT_NE(MsgWindow(), nullptr);
    EXPECT_EQ(Close(), 1);
    EXPECT_EQ(MsgWindow(), nullptr);
}

}  // namespace
}  // namespace keystest
