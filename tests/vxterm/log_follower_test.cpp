// The follower of an image's logs, over a log this test appends to, rotates
// (NAME.log to NAME.log.1) and truncates by hand as the platform does.
#include "log_follower.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/control.h"
#include "platform/windows.h"
#include "vx_test.h"

namespace vxterm {
namespace {

using Lines = std::vector<std::string>;

class LogFollowerTest : public ::testing::Test {
protected:
    void Append(const std::string& text) {
        std::ofstream(m_path, std::ios::binary | std::ios::app) << text;
    }
    // As the platform at its size cap: NAME.log becomes NAME.log.1 (replacing
    // an older one) and a new NAME.log starts.
    void Rotate() { ASSERT_EQ(0, std::rename(m_path.c_str(), (m_path + ".1").c_str())); }
    void Truncate() { ASSERT_EQ(0, truncate(m_path.c_str(), 0)); }

    vxtest::TempDir m_dir{"follower"};
    const std::string m_path = m_dir.path() + "/console.log";
};

TEST_F(LogFollowerTest, HandsOnWholeLinesInOrderAndHoldsAPartialOne) {
    Append("one\ntwo\nthr");
    LogFollower follower(m_path);
    EXPECT_EQ(follower.Poll(), (Lines{"one", "two"}));
    EXPECT_EQ(follower.Poll(), Lines{});
    Append("ee\n\nfour\n");
    EXPECT_EQ(follower.Poll(), (Lines{"three", "", "four"}));
}

TEST_F(LogFollowerTest, FinishesARotatedFileBeforeTheNewOne) {
    Append("a\n");
    LogFollower follower(m_path);
    EXPECT_EQ(follower.Poll(), Lines{"a"});
    Append("b\nc");  // the rotated file's last line has no end: it ends with the file
    Rotate();
    Append("d\n");
    EXPECT_EQ(follower.Poll(), (Lines{"b", "c", "d"}));
    // Rotated before the new file was made.
    Append("e\n");
    Rotate();
    EXPECT_EQ(follower.Poll(), Lines{"e"});
    Append("f\n");
    EXPECT_EQ(follower.Poll(), Lines{"f"});
    // Rotated twice between two looks: the file read is still finished (the
    // follower holds it), the one rotated past it is lost, the new one is read
    // from its start.
    Append("g\n");
    Rotate();
    Append("unread\n");
    Rotate();
    Append("h\n");
    EXPECT_EQ(follower.Poll(), (Lines{"g", "h"}));
}

TEST_F(LogFollowerTest, StartsAgainAfterATruncation) {
    Append("old one\nold two\npart");
    LogFollower follower(m_path);
    EXPECT_EQ(follower.Poll(), (Lines{"old one", "old two"}));
    Truncate();
    EXPECT_EQ(follower.Poll(), Lines{});
    Append("new\n");
    EXPECT_EQ(follower.Poll(), Lines{"new"});  // not "partnew"
}

TEST_F(LogFollowerTest, SkipToEndLeavesThePastAndWaitsForALogNotMadeYet) {
    Append("past\n");
    LogFollower follower(m_path);
    follower.SkipToEnd();
    Append("now\n");
    EXPECT_EQ(follower.Poll(), Lines{"now"});

    LogFollower later(m_dir.path() + "/journal.log");
    later.SkipToEnd();
    EXPECT_EQ(later.Poll(), Lines{});
    std::ofstream(m_dir.path() + "/journal.log") << "first\n";
    EXPECT_EQ(later.Poll(), Lines{"first"});
}

TEST_F(LogFollowerTest, ShowRecentStartsAtTheFirstWholeLineOfTheLastBytes) {
    Append("0123456789\nabc\nxyz\n");
    struct Case {
        uint64_t bytes;
        Lines lines;
    } const cases[] = {
        {8, {"abc", "xyz"}},  // begins exactly at "abc"
        {7, {"xyz"}},         // begins inside "abc"
        {100, {"0123456789", "abc", "xyz"}},
    };
    for (const Case& c : cases) {
        LogFollower follower(m_path);
        follower.ShowRecent(c.bytes);
        EXPECT_EQ(follower.Poll(), c.lines) << c.bytes;
    }
}

TEST_F(LogFollowerTest, CutsALineLongerThanTheCap) {
    Append("short\n0123456789\n");
    LogFollower follower(m_path);
    follower.SetMaxLine(4);
    EXPECT_EQ(follower.Poll(), (Lines{"shor", "0123"}));
    Append("abcdefgh");  // no end yet, already past the cap
    EXPECT_EQ(follower.Poll(), Lines{"abcd"});
}

// The platform's own writer at a small cap: every console line arrives, in
// order, however many times the log moved to console.log.1 between looks.
TEST(LogFollowerOnThePlatform, FollowsTheConsoleAcrossItsRotations) {
    vxtest::TempDir dir("follower-platform");
    vxsim::Profile profile;
    profile.logCap = 200;
    std::string error;
    ASSERT_TRUE(vxsim::CreateTerminal(dir.path(), profile, &error)) << error;
    ASSERT_TRUE(vxsim::StartTerminal(dir.path(), &error)) << error;
    LogFollower follower(dir.path() + "/logs/console.log");
    Lines sent, got;
    for (int i = 0; i < 60; ++i) {
        const std::string line = "console line " + std::to_string(i);
        OutputDebugStringW(reinterpret_cast<LPCWSTR>(vxsim::ToUtf16(line + "\r\n").c_str()));
        sent.push_back(line + "\r");
        if (i % 5 == 4)
            for (const std::string& text : follower.Poll()) got.push_back(text);
    }
    vxsim::StopTerminal();
    EXPECT_TRUE(vxtest::HostFileExists(dir.path() + "/logs/console.log.1"));
    EXPECT_EQ(got, sent);
}

}  // namespace
}  // namespace vxterm
