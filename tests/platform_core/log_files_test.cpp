// The image's logs on disk: each is kept open and written a line at a time;
// at the profile's cap logs/NAME.log becomes NAME.log.1 and a new file
// starts, so a long run leaves bounded logs and loses no recent line; clearing
// a log truncates its file; a link at a log's name is not followed.
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/control.h"
#include "platform/windows.h"
#include "vx_test.h"

namespace {

// A terminal whose profile.ini ends in the text given (read as a user wrote it).
class LogFilesTest : public ::testing::Test {
protected:
    void Start(const std::string& extra) {
        std::string error;
        ASSERT_TRUE(vxsim::CreateTerminal(m_dir.path(), vxsim::Profile(), &error)) << error;
        const std::string profile = m_dir.path() + "/profile.ini";
        ASSERT_TRUE(vxtest::WriteHostFile(profile, vxtest::ReadHostFile(profile) + extra));
        ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
    }
    void TearDown() override { vxsim::StopTerminal(); }
    std::string Log(const std::string& name) {
        return vxtest::ReadHostFile(m_dir.path() + "/logs/" + name);
    }
    bool Exists(const std::string& name) {
        return access((m_dir.path() + "/logs/" + name).c_str(), F_OK) == 0;
    }

    vxtest::TempDir m_dir{"vxlogs"};
};

// The file names the process holds open.
std::vector<std::string> OpenFiles() {
    std::vector<std::string> names;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0) names.emplace_back(target, static_cast<size_t>(n));
    }
    closedir(d);
    return names;
}

std::string Line(int n) { return "line " + std::to_string(1000 + n) + "\r\n"; }  // 11 bytes

TEST_F(LogFilesTest, ALogMovesAsideAtTheCapAndKeepsItsLatestLinesWhole) {
    Start("\n[logs]\ncap = 100\n");
    for (int n = 0; n < 40; ++n) OutputDebugStringW(vxsim::ToUtf16(Line(n)).c_str());

    const std::string current = Log("console.log"), older = Log("console.log.1");
    EXPECT_LE(current.size(), 100u);
    EXPECT_LE(older.size(), 100u);
    // The latest lines, in order, none split across the two files.
    std::string expected;
    for (int n = 40 - static_cast<int>((older.size() + current.size()) / 11); n < 40; ++n)
        expected += Line(n);
    EXPECT_EQ(older + current, expected);
    EXPECT_EQ(older.size() % 11, 0u);
    EXPECT_GE(older.size() + current.size(), 100u);
}

// The file is kept open, not opened again for each line.
TEST_F(LogFilesTest, ALogStaysOpenBetweenLines) {
    Start("");
    OutputDebugStringW(u"one\r\n");
    OutputDebugStringW(u"two\r\n");
    EXPECT_EQ(Log("console.log"), "one\r\ntwo\r\n");
    std::string held;
    for (const std::string& name : OpenFiles())
        if (name.find("/logs/console.log") != std::string::npos) held = name;
    EXPECT_NE(held, "") << "console.log is not held open";
}

TEST_F(LogFilesTest, ClearingALogTruncatesItsFiles) {
    Start("\n[logs]\ncap = 100\n");
    for (int n = 0; n < 20; ++n) OutputDebugStringW(vxsim::ToUtf16(Line(n)).c_str());
    ASSERT_TRUE(Exists("console.log.1"));
    vxsim::ClearConsole();
    EXPECT_EQ(Log("console.log"), "");
    EXPECT_FALSE(Exists("console.log.1"));
    OutputDebugStringW(u"after\r\n");
    EXPECT_EQ(Log("console.log"), "after\r\n");
}

// A link at a log's name leads nowhere: the file it points to is left as it
// was, the log's lines are dropped, and stderr says so once, naming the log.
TEST_F(LogFilesTest, ALogThatIsALinkIsNotFollowedAndIsReportedOnce) {
    vxtest::TempDir outside("vxout");
    const std::string target = outside.path() + "/victim.txt";
    ASSERT_TRUE(vxtest::WriteHostFile(target, "not the image's"));
    Start("");
    const std::string log = m_dir.path() + "/logs/console.log";
    unlink(log.c_str());
    std::filesystem::create_symlink(target, log);
    testing::internal::CaptureStderr();
    OutputDebugStringW(u"first\r\n");
    OutputDebugStringW(u"second\r\n");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vxtest::ReadHostFile(target), "not the image's");
    EXPECT_EQ(said, "vxplatform: " + m_dir.path() +
                        "/logs/console.log is a link, which the terminal does not follow: its "
                        "lines are not written\n");
    EXPECT_EQ(vxsim::ConsoleText(), u"first\r\nsecond\r\n");  // memory still has them
}

}  // namespace
