// DebugPrint's console lines and log-file records, the switches that silence
// them, cut messages, and the trace scope's entry and exit lines.
#include <stdexcept>
#include <string>

#include "diag/diag.h"
#include "vx_test.h"

// The switches are the test's own, so that each case can turn them on.
DWORD g_bLogToConsole = 0;
// Both switches are also defined in unit_globals.cpp; linking that file into the same test program
// would define them twice.
DWORD g_bLogToFile = 0;

namespace {

// Has to name the file that DebugPrint writes. HostPath turns this terminal path into the place on
// the host where the tests can read it.
const char16_t kLogPath[] = u"\\Nand\\WrapperLog.txt";

// Returns raw bytes rather than decoded text, so a byte order mark or a wrong byte order would
// show in the comparison.
std::string LogBytes() { return vxtest::ReadHostFile(vxsim::HostPath(kLogPath)); }

// The UTF-16LE bytes of a text, as the log file holds it.
std::string Le(std::u16string_view text) {
    // The low byte goes first: '[' is 0x005B and becomes 5B 00. No byte order mark is put in
    // front.
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Starts each test with a terminal, an empty console and both switches off, so a test turns on
// just the output it checks. The switches are cleared again afterwards because they are globals
// that outlast the fixture.
class DiagTest : public vxtest::TerminalTest {
protected:
    void SetUp() override {
        StartTerminal(vxsim::TerminalSetup{});
        vxsim::ClearConsole();
        g_bLogToConsole = 0;
        g_bLogToFile = 0;
    }
    void TearDown() override {
        g_bLogToConsole = 0;
        g_bLogToFile = 0;
        vxtest::TerminalTest::TearDown();
    }
};

// Has two ways out, so the tests can see that the exit line comes from the trace object's
// destructor and not from a call at the end of the function.
int TracedWithEarlyReturn(bool early) {
    CFuncTrace trace("TracedWithEarlyReturn");
    if (early) return 1;
    DebugPrint(0, u"body\r\n");
    return 2;
}

// Leaves by an exception, which still destroys the trace object once the exception is caught
// further up.
void TracedThatThrows() {
    CFuncTrace trace("TracedThatThrows");
    throw std::runtime_error("out");
}

TEST_F(DiagTest, BothSwitchesOffWriteNothingAnywhere) {
    for (int level = 0; level <= 4; ++level) DebugPrint(level, u"level %d\r\n", level);
    TracedWithEarlyReturn(false);
    EXPECT_EQ(vxsim::ConsoleText(), u"");
    EXPECT_FALSE(vxtest::HostFileExists(vxsim::HostPath(kLogPath)));
}

TEST_F(DiagTest, ConsoleLinesCarryTheLevelColour) {
    g_bLogToConsole = 1;
    struct Case {
        int level;
        std::u16string expected;
    };
    // Level 0 has no escape codes. The others put a colour before the prefix and the reset code
    // after the line break, so the reset stands at the start of the next console line.
    const Case cases[] = {
        {0, u"[WRAPPER]msg 7\r\n"},
        {1, u"\x1b[31m[WRAPPER]msg 7\r\n\x1b[0m"},
        {2, u"\x1b[34m[WRAPPER]msg 7\r\n\x1b[0m"},
        {3, u"\x1b[32m[WRAPPER]msg 7\r\n\x1b[0m"},
        {4, u"\x1b[33m[WRAPPER]msg 7\r\n\x1b[0m"},
    };
    for (const Case& c : cases) {
        vxsim::ClearConsole();
        DebugPrint(c.level, u"msg %d\r\n", 7);
        EXPECT_EQ(vxsim::ConsoleText(), c.expected) << "level " << c.level;
    }
    // Only a value of exactly 1 turns the console on.
    g_bLogToConsole = 2;
    vxsim::ClearConsole();
    DebugPrint(0, u"quiet\r\n");
    EXPECT_EQ(vxsim::ConsoleText(), u"");
}

TEST_F(DiagTest, LogFileIsCreatedWithoutMarkAndThenAppended) {
    g_bLogToFile = 1;
    ASSERT_FALSE(vxtest::HostFileExists(vxsim::HostPath(kLogPath)));
    // Level 2 is coloured on the console, but the file gets the bare text with its own prefix,
    // VX_WRAPPER.
    DebugPrint(2, u"first %s\r\n", u"one");
    EXPECT_EQ(LogBytes(), Le(u"[VX_WRAPPER]first one\r\n"));
    DebugPrint(0, u"second\r\n");
    EXPECT_EQ(LogBytes(), Le(u"[VX_WRAPPER]first one\r\n[VX_WRAPPER]second\r\n"));
    EXPECT_EQ(vxsim::ConsoleText(), u"");
    // The log must not stay open between messages; a handle left behind would still be listed
    // here.
    EXPECT_TRUE(vxsim::Handles().empty());
}

TEST_F(DiagTest, ExistingLogKeepsItsContent) {
    g_bLogToFile = 1;
    ASSERT_TRUE(vxtest::WriteHostFile(vxsim::HostPath(kLogPath), Le(u"old\r\n")));
    DebugPrint(1, u"new\r\n");
    EXPECT_EQ(LogBytes(), Le(u"old\r\n[VX_WRAPPER]new\r\n"));
}

TEST_F(DiagTest, MessageIsDroppedWhileTheLogIsHeldOpen) {
    g_bLogToFile = 1;
    ASSERT_TRUE(vxtest::WriteHostFile(vxsim::HostPath(kLogPath), Le(u"old\r\n")));
    // Share mode 0 refuses any other open while this handle lives, so DebugPrint can't get at the
    // file.
    HANDLE hHolder = CreateFileW(kLogPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHolder, INVALID_HANDLE_VALUE);
    DebugPrint(0, u"lost\r\n");
    CloseHandle(hHolder);
    EXPECT_EQ(LogBytes(), Le(u"old\r\n"));
    // The earlier message is dropped for good: once the file is free again, only the new one is
    // added after "old".
    DebugPrint(0, u"kept\r\n");
    EXPECT_EQ(LogBytes(), Le(u"old\r\n[VX_WRAPPER]kept\r\n"));
}

TEST_F(DiagTest, FailedOpenOfAnExistingLogNeverTruncatesIt) {
    g_bLogToFile = 1;
    ASSERT_TRUE(vxtest::WriteHostFile(vxsim::HostPath(kLogPath), Le(u"old\r\n")));
    // The file exists, but opening it fails for another reason. If every failed open led to
    // creating the file anew, "old" would be lost.
    vxsim::FailNext(vxsim::Fault::CreateFile, ERROR_TOO_MANY_OPEN_FILES);
    DebugPrint(0, u"lost\r\n");
    EXPECT_EQ(LogBytes(), Le(u"old\r\n"));
}

TEST_F(DiagTest, MissingFolderDropsTheMessage) {
    g_bLogToFile = 1;
    vxsim::TerminalSetup setup;
    setup.storageFolder = u"Flash";  // no "Nand" folder in this image
    // Replaces the terminal from SetUp with one where the log's folder is absent. DebugPrint must
    // neither create that folder nor leave a handle open.
    StartTerminal(setup);
    DebugPrint(0, u"nowhere\r\n");
    EXPECT_FALSE(vxtest::HostFileExists(vxsim::HostPath(kLogPath)));
    EXPECT_TRUE(vxsim::Handles().empty());
}

TEST_F(DiagTest, LongTextIsCutAtTheBuffer) {
    g_bLogToConsole = 1;
    g_bLogToFile = 1;
    const std::u16string text(3000, u'x');
    // Passed through %s, so the limit is met while formatting. Of 3000 characters 1023 remain,
    // which with a terminator fill 1024. The prefixes are not part of that limit, as both outputs
    // show.
    DebugPrint(0, u"%s", text.c_str());
    EXPECT_EQ(vxsim::ConsoleText(), u"[WRAPPER]" + std::u16string(1023, u'x'));
    EXPECT_EQ(LogBytes(), Le(u"[VX_WRAPPER]" + std::u16string(1023, u'x')));
}

TEST_F(DiagTest, LongTraceNameIsCut) {
    g_bLogToConsole = 1;
    // The lengths are the longest name that fits, one character more, and far more; all three must
    // print the same lines.
    for (size_t length : {1023u, 1024u, 5000u}) {
        vxsim::ClearConsole();
        const std::string name(length, 'n');
        { CFuncTrace trace(name.c_str()); }
        // "[" + the name cut to 1023 characters + "] entry\r\n", cut in turn
        // to the message buffer's 1023 characters.
        const std::u16string line =
            (u"[" + std::u16string(1023, u'n') + u"] entry\r\n").substr(0, 1023);
        // The bracket takes one place, so 1022 of the name's characters remain and the "] exit"
        // ending is cut off. The entry and exit lines come out identical, without a line break.
        const std::u16string exitLine =
            (u"[" + std::u16string(1023, u'n') + u"] exit\r\n").substr(0, 1023);
        EXPECT_EQ(vxsim::ConsoleText(), u"\x1b[33m[WRAPPER]" + line + u"\x1b[0m" +
                                            u"\x1b[33m[WRAPPER]" + exitLine + u"\x1b[0m")
            << length;
    }
}

TEST_F(DiagTest, OutputSwitchedOnInsideAScopeStillNamesItsExit) {
    {
        // Nothing is printed on entry because the console is still off. The exit line can carry
        // the name only if the trace object stored it regardless of the switches.
        CFuncTrace trace("SwitchedOnInside");
        g_bLogToConsole = 1;  // as from a debugger, while the call runs
    }
    EXPECT_EQ(vxsim::ConsoleText(), u"\x1b[33m[WRAPPER][SwitchedOnInside] exit\r\n\x1b[0m");
}

TEST_F(DiagTest, EveryEntryLineHasItsExitLine) {
    g_bLogToFile = 1;
    EXPECT_EQ(TracedWithEarlyReturn(true), 1);
    EXPECT_EQ(TracedWithEarlyReturn(false), 2);
    EXPECT_THROW(TracedThatThrows(), std::runtime_error);
    // The first run returns early, so its entry and exit lines stand together; the second has
    // "body" between them. The last pair shows the exit line written while the exception unwinds
    // the stack.
    EXPECT_EQ(LogBytes(), Le(u"[VX_WRAPPER][TracedWithEarlyReturn] entry\r\n"
                             u"[VX_WRAPPER][TracedWithEarlyReturn] exit\r\n"
                             u"[VX_WRAPPER][TracedWithEarlyReturn] entry\r\n"
                             u"[VX_WRAPPER]body\r\n"
                             u"[VX_WRAPPER][TracedWithEarlyReturn] exit\r\n"
                             u"[VX_WRAPPER][TracedThatThrows] entry\r\n"
                             u"[VX_WRAPPER][TracedThatThrows] exit\r\n"));
}

}  // namespace
