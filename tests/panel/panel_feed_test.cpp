// The panel's event stream and the watcher of an image's logs and registry.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "panel_feed.h"
#include "vx_test.h"

namespace vxterm::panel {
namespace {

using std::chrono::milliseconds;

// The "event: TYPE" names of server-sent-event text, in order.
std::vector<std::string> Types(const std::string& text) {
    std::vector<std::string> types;
    size_t at = 0;
    while ((at = text.find("event: ", at)) != std::string::npos) {
        const size_t end = text.find('\n', at);
        types.push_back(text.substr(at + 7, end - at - 7));
        at = end;
    }
    return types;
}

TEST(PanelFeed, ANewPageGetsTheLatestStatesThenTheLines) {
    Feed feed;
    feed.SetState("state", "{\"v\":1}");
    feed.Publish("read", "{\"n\":1}");
    feed.SetState("state", "{\"v\":2}");
    feed.SetState("state", "{\"v\":2}");  // unchanged: not sent again
    feed.Publish("read", "{\"n\":2}");
    uint64_t cursor = 0;
    const std::string all = feed.Next(&cursor, milliseconds(0));
    EXPECT_EQ(Types(all), (std::vector<std::string>{"state", "read", "read"}));
    EXPECT_EQ(all.find("{\"v\":1}"), std::string::npos);
    EXPECT_NE(all.find("id: 3\nevent: state\ndata: {\"v\":2}\n\n"), std::string::npos) << all;
    EXPECT_EQ(cursor, 4u);

    // A page that reconnects from its last id gets only what it missed.
    EXPECT_EQ(feed.Next(&cursor, milliseconds(0)), "");
    feed.Publish("console", "{}");
    uint64_t again = cursor;
    EXPECT_EQ(Types(feed.Next(&again, milliseconds(0))), (std::vector<std::string>{"console"}));
}

TEST(PanelFeed, APageThatMissedLinesLeavingTheRingIsTold) {
    Feed feed;
    feed.Publish("read", "{}");
    uint64_t cursor = 0;
    feed.Next(&cursor, milliseconds(0));
    for (size_t i = 0; i < Feed::kRingSize + 5; ++i) feed.Publish("journal", "{}");
    const std::vector<std::string> types = Types(feed.Next(&cursor, milliseconds(0)));
    ASSERT_EQ(types.size(), Feed::kRingSize + 1);
    EXPECT_EQ(types[0], "gap");
}

TEST(PanelFeed, StopWakesAWaitingPage) {
    Feed feed;
    uint64_t cursor = 0;
    std::thread stopper([&] {
        std::this_thread::sleep_for(milliseconds(50));
        feed.Stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(feed.Next(&cursor, std::chrono::seconds(30)), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    stopper.join();
    EXPECT_TRUE(feed.stopped());
}

void Append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

class PanelWatcher : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(m_dir.path() + "/logs"); }
    std::string Log(const char* name) const { return m_dir.path() + "/logs/" + name + ".log"; }
    std::string Take() { return m_feed.Next(&m_cursor, milliseconds(0)); }

    vxtest::TempDir m_dir{"vxpanel"};
    Feed m_feed;
    uint64_t m_cursor = 0;
};

TEST_F(PanelWatcher, FollowsEachLogLineByLine) {
    Watcher watcher(m_dir.path(), m_feed);
    watcher.Poll();
    Take();
    Append(Log("journal"), "QZ_Barcode2D.dll QZImagerOpen(0) = 1\nQZ_Barcode2D.dll QZImager");
    Append(Log("msgbox"), "DipSwitch Read Error[1]!\n");
    Append(Log("console"), "\x1b[34m[WRAPPER]refused\r\n");
    watcher.Poll();
    std::string got = Take();
    EXPECT_EQ(Types(got), (std::vector<std::string>{"console", "journal", "msgbox"}));
    EXPECT_NE(got.find("\"text\":\"QZ_Barcode2D.dll QZImagerOpen(0) = 1\""), std::string::npos);
    EXPECT_NE(got.find("{\"c\":\"blue\",\"b\":false,\"t\":\"[WRAPPER]refused\"}"), std::string::npos) << got;
    // A line is sent once it is complete; the reset that follows a coloured
    // line makes no line of its own.
    Append(Log("journal"), "Close(0) = 1\n");
    Append(Log("console"), "\x1b[0m");
    watcher.Poll();
    got = Take();
    EXPECT_EQ(Types(got), (std::vector<std::string>{"journal"}));
    EXPECT_NE(got.find("\"text\":\"QZ_Barcode2D.dll QZImagerClose(0) = 1\""), std::string::npos);
    // A log made anew (a new image at the same place) is followed from its start.
    std::filesystem::remove(Log("journal"));
    watcher.Poll();
    Append(Log("journal"), "fresh\n");
    watcher.Poll();
    EXPECT_NE(Take().find("\"text\":\"fresh\""), std::string::npos);
}

TEST_F(PanelWatcher, ShowsOnlyTheRecentPastOfALongLogFromALineStart) {
    std::string old;
    for (int i = 0; i < 20000; ++i) old += "line " + std::to_string(i) + "\n";
    Append(Log("journal"), old);
    Watcher watcher(m_dir.path(), m_feed);
    watcher.Poll();
    const std::string got = Take();
    EXPECT_EQ(got.find("\"text\":\"line 0\""), std::string::npos);
    EXPECT_NE(got.find("\"text\":\"line 19999\""), std::string::npos);
    const size_t first = got.find("\"text\":\"");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(got.compare(first, 13, "\"text\":\"line "), 0) << got.substr(first, 40);
}

TEST_F(PanelWatcher, ReadsComeFromTheReadLogWithTheLibrarysSymbology) {
    Watcher watcher(m_dir.path(), m_feed);
    watcher.Poll();
    Take();
    watcher.Learn(27, 57);
    Append(Log("reads"), "__VX_BARCODE_DLL__\t27\t]Q3\\tA\\\\B\nAppWindow\t99\tplain\n");
    watcher.Poll();
    const std::string got = Take();
    EXPECT_NE(got.find("\"window\":\"__VX_BARCODE_DLL__\",\"code\":27,\"symbology\":57,\"name\":\"QR\","
                       "\"text\":\"]Q3\\u0009A\\\\B\",\"shown\":\"]Q3\\\\tA\\\\\\\\B\""),
              std::string::npos)
        << got;
    // A code the panel never saw the library translate has no symbology yet;
    // the host asks the library later, and the page learns it as "codes".
    EXPECT_NE(got.find("\"window\":\"AppWindow\",\"code\":99,\"symbology\":-1,\"name\":\"?\""),
              std::string::npos)
        << got;
    EXPECT_EQ(watcher.UnknownCodes(), (std::vector<uint64_t>{99}));
    watcher.Learn(99, 14);
    EXPECT_TRUE(watcher.UnknownCodes().empty());
    EXPECT_NE(Take().find("event: codes\ndata: {\"27\":57,\"99\":14}"), std::string::npos);
}

// The watcher's thread is woken by the platform's writes, not by its clock:
// with the fallback round a minute away, a read, a read after the log's
// rotation and a changed registry still reach the stream within seconds.
TEST_F(PanelWatcher, ANotificationWakesTheWatcherLongBeforeItsFallbackRound) {
    Watcher watcher(m_dir.path(), m_feed, std::chrono::seconds(60));
    watcher.Start();
    auto arrives = [&](const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string got;
        while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < until)
            got += m_feed.Next(&m_cursor, milliseconds(100));
        return got.find(text) != std::string::npos;
    };
    std::this_thread::sleep_for(milliseconds(50));  // the thread's first round
    Append(Log("reads"), "__VX_BARCODE_DLL__\t37\tfirst\n");
    EXPECT_TRUE(arrives("\"text\":\"first\""));
    std::filesystem::rename(Log("reads"), Log("reads") + ".1");
    Append(Log("reads"), "__VX_BARCODE_DLL__\t37\tafter the rotation\n");
    EXPECT_TRUE(arrives("\"text\":\"after the rotation\""));
    std::ofstream(m_dir.path() + "/registry.reg.tmp")
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Ident]\n";
    std::filesystem::rename(m_dir.path() + "/registry.reg.tmp", m_dir.path() + "/registry.reg");
    EXPECT_TRUE(arrives("\"name\":\"Ident\""));
}

// While a program owns the image, whether its scanner is open is what its
// engine's journal last said: an Open that answered 1, then a Close.
TEST_F(PanelWatcher, TheScannerIsOpenAsTheEngineJournalLastSaidIt) {
    Watcher watcher(m_dir.path(), m_feed);
    watcher.Poll();
    EXPECT_EQ(m_feed.State("engine"), "null");
    struct Step {
        const char* line;
        const char* state;
    };
    const Step steps[] = {
        {"10 QZ_Barcode2D_SE4500.dll QZImagerOpen(0) = -2",
         "{\"open\":null,\"library\":\"QZ_Barcode2D_SE4500.dll\"}"},
        {"20 QZ_Barcode2D_SE4500.dll QZImagerOpen(0) = 1",
         "{\"open\":true,\"library\":\"QZ_Barcode2D_SE4500.dll\"}"},
        {"30 QZ_Barcode2D_SE4500.dll QZImagerGetSymboleEnable(1) = 1 [00000001 00000000]",
         "{\"open\":true,\"library\":\"QZ_Barcode2D_SE4500.dll\"}"},
        {"40 QZ_Barcode2D_SE4500.dll QZImagerClose(0) = 1",
         "{\"open\":false,\"library\":\"QZ_Barcode2D_SE4500.dll\"}"},
        {"50 QZ_Barcode1D.dll QZScannerOpen() = 1",
         "{\"open\":true,\"library\":\"QZ_Barcode1D.dll\"}"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        Append(Log("journal"), std::string(step.line) + "\n");
        watcher.Poll();
        EXPECT_EQ(m_feed.State("engine"), step.state);
    }
}

TEST_F(PanelWatcher, TheKeypadFollowsTheProfileAndTheRegistry) {
    ASSERT_TRUE(vxsim::SaveProfile(m_dir.path() + "/profile.ini", vxsim::Profile()));  // WCE 6.0
    const std::string reg = m_dir.path() + "/registry.reg";
    // The platform replaces the file on every change.
    auto write = [&](const std::string& text) {
        std::ofstream(reg + ".tmp") << "REGEDIT4\n\n" << text;
        std::filesystem::rename(reg + ".tmp", reg);
    };
    write("[HKEY_LOCAL_MACHINE\\Ident]\n\"OrigName\"=\"VX5\"\n");
    Watcher watcher(m_dir.path(), m_feed);
    watcher.Poll();
    std::string got = Take();
    EXPECT_NE(got.find("event: registry"), std::string::npos);
    EXPECT_NE(got.find("\"modelName\":\"VX5\",\"record\":\"VX3_SCANKEY\""), std::string::npos) << got;
    EXPECT_NE(got.find("{\"flag\":0,\"name\":\"SCAN0\",\"vk\":208,\"scan\":false}"), std::string::npos);

    write("[HKEY_LOCAL_MACHINE\\Ident]\n\"OrigName\"=\"VX5\"\n\n"
          "[HKEY_LOCAL_MACHINE\\Quazenport\\HotKey\\0xD0]\n\"Flag\"=dword:00000002\n\"Action\"=\"SCAN\"\n");
    watcher.Poll();
    got = Take();
    EXPECT_EQ(Types(got), (std::vector<std::string>{"keys", "registry"}));
    EXPECT_NE(got.find("{\"flag\":0,\"name\":\"SCAN0\",\"vk\":208,\"scan\":true}"), std::string::npos);
    watcher.Poll();
    EXPECT_EQ(Take(), "");

    // A VX7 on WM 6.5: the eight keys of the VX7 record.
    vxsim::Profile wm65;
    wm65.osMajor = 5;
    wm65.osMinor = 2;
    ASSERT_TRUE(vxsim::SaveProfile(m_dir.path() + "/profile.ini", wm65));
    write("[HKEY_LOCAL_MACHINE\\Ident]\n\"OrigName\"=\"VX7\"\n");
    watcher.Poll();
    got = Take();
    EXPECT_NE(got.find("\"osName\":\"wm65\",\"model\":3,\"modelName\":\"VX7\",\"record\":\"VX7_SCANKEY\""),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("{\"flag\":7,\"name\":\"RIGHT\",\"vk\":39,\"scan\":false}"), std::string::npos);
}

}  // namespace
}  // namespace vxterm::panel
