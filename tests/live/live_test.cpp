// The live terminal: the channel's request parser, the channel served by a
// running terminal (replies, keys, view, errors, one program per image, stale
// and long-path sockets), the read log, and vxterm's verbs acting on it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx.h"
#include "platform/channel.h"
#include "platform/vxsim.h"
#include "vx_test.h"

namespace {

using Kind = vxsim::ChannelRequest::Kind;

TEST(ChannelParser, RequestsAndTheirErrors) {
    struct Case {
        std::string line;
        bool ok;
        Kind kind;
        UINT code;
        std::string field;  // path, "SYMBOLOGY|text", or the error's start
    };
    const Case cases[] = {
        {"hello", true, Kind::Hello, 0, ""},
        {"keys\r", true, Kind::Keys, 0, ""},
        {"press 0xD0", true, Kind::Press, 0xD0, ""},
        {"release 208", true, Kind::Release, 208, ""},
        {"press 0xd0", true, Kind::Press, 0xD0, ""},
        {"idle 60000", true, Kind::Idle, 60000, ""},
        {"idle 60001", false, Kind::Hello, 0, "idle needs milliseconds"},
        {"idle 0x10", false, Kind::Hello, 0, "idle needs milliseconds"},
        {"press 0", false, Kind::Hello, 0, "press needs a key code"},
        {"press 255", false, Kind::Hello, 0, "press needs a key code"},
        {"press 0xD0 ", false, Kind::Hello, 0, "press needs a key code"},
        {"press -1", false, Kind::Hello, 0, "press needs a key code"},
        {"press 0x", false, Kind::Hello, 0, "press needs a key code"},
        {"press", false, Kind::Hello, 0, "press needs a key code"},
        {"picture /tmp/a b.png", true, Kind::Picture, 0, "/tmp/a b.png"},
        {"picture a.png", false, Kind::Hello, 0, "picture needs an absolute"},
        {"show EAN13 5901234123457", true, Kind::Show, 0, "EAN13|5901234123457"},
        {"show CODABLOCK_F two  words\\n\\\\", true, Kind::Show, 0, "CODABLOCK_F|two  words\n\\"},
        {"show QR h\xC3\xA9", true, Kind::Show, 0, "QR|h\xC3\xA9"},
        {"show QR", false, Kind::Hello, 0, "show needs a text"},
        {"show QR ", false, Kind::Hello, 0, "show needs a text"},
        {"show QR \\q", false, Kind::Hello, 0, "show needs a text"},
        {"show QR a\\", false, Kind::Hello, 0, "show needs a text"},
        {"show QR a\tb", false, Kind::Hello, 0, "show needs a text"},
        {"show QR \xC3", false, Kind::Hello, 0, "show needs a text"},
        {"show QR \xED\xA0\x80", false, Kind::Hello, 0, "show needs a text"},
        {"show EAN-13 x", false, Kind::Hello, 0, "show needs a symbology"},
        {"show NOPE x", false, Kind::Hello, 0, "unknown symbology NOPE"},
        {"show CODABLOCK_A x", true, Kind::Show, 0, "CODABLOCK_A|x"},
        {"show", false, Kind::Hello, 0, "show needs a symbology"},
        {"hello there", false, Kind::Hello, 0, "hello takes no argument"},
        {"PRESS 1", false, Kind::Hello, 0, "unknown request"},
        {std::string("clear\0", 6), false, Kind::Hello, 0, "unknown request"},
        {"", false, Kind::Hello, 0, "empty request"},
        {"show QR " + std::string(vxsim::kChannelMaxLine, 'x'), false, Kind::Hello, 0,
         "request too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        vxsim::ChannelRequest request;
        std::string error;
        ASSERT_EQ(vxsim::ParseChannelRequest(c.line, &request, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error.rfind(c.field, 0), 0u) << error;
            continue;
        }
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.code, c.code);
        if (c.kind == Kind::Picture) {
            EXPECT_EQ(request.path, c.field);
        } else if (c.kind == Kind::Show) {
            EXPECT_EQ(request.symbology + "|" + request.text, c.field);
        }
    }
}

TEST(ChannelParser, EscapedTextComesBackUnchanged) {
    const std::string text = "a\\b\nc\rd\te f";
    std::string back;
    ASSERT_TRUE(vxsim::UnescapeChannelText(vxsim::EscapeChannelText(text), &back));
    EXPECT_EQ(back, text);
}

// A raw connection to a channel: whole lines out, reply lines in.
class Connection {
public:
    explicit Connection(const std::string& socketPath) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Connection() {
        if (m_fd >= 0) close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Replies not in within this time read as "<no reply>".
    void Patience(int seconds) {
        timeval timeout{seconds, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // The next reply line; "<closed>" when the server closed the connection.
    std::string Reply() {
        size_t eol;
        while ((eol = m_pending.find('\n')) == std::string::npos) {
            char buf[1024];
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EAGAIN) return "<no reply>";
            if (n <= 0) return "<closed>";
            m_pending.append(buf, size_t(n));
        }
        std::string line = m_pending.substr(0, eol);
        m_pending.erase(0, eol + 1);
        return line;
    }
    std::string Ask(const std::string& line) {
        Send(line + "\n");
        return Reply();
    }

private:
    int m_fd = -1;
    std::string m_pending;
};

struct Output {
    int code = -1;
    std::string out, err;
};

// Runs a shell command line and collects both streams.
Output RunCommand(const std::string& command) {
    Output o;
    vxtest::TempDir scratch("vxlive-err");
    const std::string errPath = scratch.path() + "/stderr.txt";
    o.code = vxtest::RunCommand(command + " 2>" + errPath, &o.out);
    o.err = vxtest::ReadHostFile(errPath);
    return o;
}

Output Vxterm(const std::string& args) { return RunCommand(std::string(VXTERM_PATH) + " " + args); }

std::vector<MSG> TakeMessages() {
    std::vector<MSG> taken;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) taken.push_back(msg);
    return taken;
}

// Runs vxterm while this thread pumps its messages, as a program does; the
// messages taken are added to taken.
Output VxtermWhilePumping(const std::string& args, std::vector<MSG>* taken) {
    Output o;
    std::atomic<bool> done{false};
    std::thread runner([&] {
        vxsim::KeepThreadOutOfClock();
        o = Vxterm(args);
        done = true;
    });
    while (!done) {
        for (const MSG& msg : TakeMessages()) taken->push_back(msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    runner.join();
    return o;
}

// A VX5 on WCE 6.0, started in this process: this test program is the one
// running on the image.
class LiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        vxsim::TerminalSetup setup;
        ASSERT_TRUE(vxsim::BuildTerminal(m_dir.path(), setup, &error)) << error;
        ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
    }
    void TearDown() override {
        vxsim::EndProcess();
        vxsim::StopTerminal();
    }
    std::string Socket() const { return vxsim::ChannelSocketPath(m_dir.path()); }

    vxtest::TempDir m_dir{"vxlive"};
};

TEST_F(LiveTest, ChannelCarriesOutRequestsAndRefusesMalformedOnes) {
    struct stat st;
    ASSERT_EQ(stat((m_dir.path() + "/control.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(vxsim::ImageOwner(m_dir.path()), getpid());

    ASSERT_TRUE(RegisterHotKey(nullptr, 0xD0, MOD_KEYUP, 0xD0));
    Connection c(Socket());
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.Ask("hello"), "ok vxchannel 1 " + std::to_string(getpid()));
    EXPECT_EQ(c.Ask("keys"), "ok 0xD0");
    EXPECT_EQ(c.Ask("identity"), "ok 6 0 VX5");
    // Several requests in one write are answered in order; errors change nothing.
    c.Send("press 0xD0\nbogus\nrelease 208\npress 0x41\nshow QR\n");
    EXPECT_EQ(c.Reply(), "ok taken");
    EXPECT_EQ(c.Reply(), "error unknown request");
    EXPECT_EQ(c.Reply(), "ok taken");
    EXPECT_EQ(c.Reply(), "ok ignored");
    EXPECT_EQ(c.Reply().rfind("error show needs a text", 0), 0u);
    // Idle once the queue is empty and the thread has looked for a message
    // since it took the last one (it may still be handling that one).
    EXPECT_EQ(c.Ask("idle 0"), "ok busy");
    std::vector<MSG> taken(2);
    ASSERT_TRUE(PeekMessageW(&taken[0], nullptr, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&taken[1], nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(c.Ask("idle 0"), "ok busy");
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(c.Ask("idle 0"), "ok idle");
    EXPECT_EQ(taken[0].message, UINT(WM_HOTKEY));
    EXPECT_EQ(HIWORD(taken[0].lParam), 0xD0);
    EXPECT_EQ(LOWORD(taken[1].lParam) & MOD_KEYUP, UINT(MOD_KEYUP));

    const std::string picture = m_dir.path() + "/label.png";
    ASSERT_EQ(Vxterm("label " + picture + " QR x").code, 0);
    EXPECT_EQ(c.Ask("show CODABLOCK_F a\\nb"), "ok");
    EXPECT_EQ(c.Ask("picture " + picture), "ok");
    std::vector<vxsim::ViewEntry> view = vxsim::View();
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view[0].symbology, "CODABLOCK_F");
    EXPECT_EQ(view[0].text, u"a\nb");
    EXPECT_EQ(view[1].imagePath, picture);
    EXPECT_EQ(c.Ask("view"), "ok 2\tshow CODABLOCK_F a\\nb\tpicture " + picture);
    EXPECT_EQ(c.Ask("view x"), "error view takes no argument");
    EXPECT_EQ(c.Ask("clear"), "ok");
    EXPECT_EQ(c.Ask("view"), "ok 0");
    EXPECT_TRUE(vxsim::View().empty());

    // The control log names each action carried out and who asked for it;
    // questions and refused requests are not in it.
    const std::string me = std::to_string(getpid()) + "\t";
    EXPECT_EQ(vxtest::ReadHostFile(m_dir.path() + "/logs/control.log"),
              me + "press 0xD0\n" + me + "release 208\n" + me + "press 0x41\n" + me +
                  "show CODABLOCK_F a\\nb\n" + me + "picture " + picture + "\n" + me + "clear\n");

    // A second client is served while the first stays connected; a line
    // beyond the limit ends only its own connection.
    Connection other(Socket());
    other.Send(std::string(vxsim::kChannelMaxLine + 10, 'x'));
    EXPECT_EQ(other.Reply(), "error request too long");
    EXPECT_EQ(other.Reply(), "<closed>");
    EXPECT_EQ(c.Ask("hello").rfind("ok vxchannel", 0), 0u);
}

// A client that sends requests and never reads its replies, or one that
// waits on a busy program, holds no other client up; the one that never
// reads is dropped once its replies pile up.
TEST_F(LiveTest, OneClientNeverDelaysAnother) {
    Connection flood(Socket());
    ASSERT_TRUE(flood.connected());
    std::atomic<size_t> sent{0};
    std::atomic<bool> dropped{false}, full{false};
    std::thread flooder([&] {
        std::string batch;
        for (int i = 0; i < 500; ++i) batch += "identity\n";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!dropped && std::chrono::steady_clock::now() < until) {
            pollfd p{flood.fd(), POLLOUT, 0};
            if (poll(&p, 1, 100) <= 0) {
                full = true;  // the channel takes no more requests
                continue;
            }
            const ssize_t n =
                send(flood.fd(), batch.data(), batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += size_t(n);
            dropped = (p.revents & (POLLERR | POLLHUP)) != 0 || (n < 0 && errno != EAGAIN);
        }
    });
    // Until its replies could not all wait in the sockets any more.
    while (!dropped && !full) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Connection other(Socket());
    other.Patience(3);  // a bound on being answered at all, not a speed
    EXPECT_EQ(other.Ask("hello"), "ok vxchannel 1 " + std::to_string(getpid()));
    flooder.join();
    EXPECT_TRUE(dropped) << sent << " bytes of requests sent and the client still connected";

    // An idle request that waits for a busy program (a key message nobody
    // has taken) holds up its own client's later requests only.
    ASSERT_TRUE(RegisterHotKey(nullptr, 0xD0, MOD_KEYUP, 0xD0));
    ASSERT_TRUE(vxsim::PressKey(0xD0));
    Connection waiting(Socket());
    waiting.Patience(10);
    waiting.Send("hello\nidle 20000\nhello\n");
    EXPECT_EQ(waiting.Reply().rfind("ok vxchannel", 0), 0u);  // the idle request is next
    EXPECT_EQ(other.Ask("keys"), "ok 0xD0");
    EXPECT_EQ(TakeMessages().size(), 1u);
    TakeMessages();  // the program looks for a message again: it handled all
    EXPECT_EQ(waiting.Reply(), "ok idle");
    EXPECT_EQ(waiting.Reply().rfind("ok vxchannel", 0), 0u);
}

// A view request names a symbology the library lists and a PNG picture, or
// is refused with an error and leaves the view as it was.
TEST_F(LiveTest, ViewRequestsAreRefusedUnlessTheyNameAPictureOrASymbology) {
    const std::string d = m_dir.path();
    const std::string good = d + "/label.png";
    ASSERT_EQ(Vxterm("label " + good + " QR x").code, 0);
    const std::string png = vxtest::ReadHostFile(good);
    ASSERT_GT(png.size(), 33u);
    std::string badCrc = png, badSize = png, badDepth = png, zeroWidth = png;
    badCrc[32] ^= 1;
    badSize[11] = 12;
    badDepth[24] = 3;  // grey pictures have depths 1, 2, 4, 8 and 16
    zeroWidth[16] = zeroWidth[17] = zeroWidth[18] = zeroWidth[19] = 0;
    const struct {
        std::string name, bytes;
    } files[] = {
        {"text.png", "[profile]\nos=6.0\n"},
        {"signature.png", png.substr(0, 8)},
        {"short.png", png.substr(0, 32)},
        {"crc.png", badCrc},
        {"size.png", badSize},
        {"depth.png", badDepth},
        {"width.png", zeroWidth},
        {"empty.png", ""},
    };
    Connection c(Socket());
    EXPECT_EQ(c.Ask("picture " + good), "ok");
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(vxtest::WriteHostFile(d + "/" + f.name, f.bytes));
        EXPECT_EQ(c.Ask("picture " + d + "/" + f.name),
                  "error no readable PNG picture at " + d + "/" + f.name);
    }
    for (const std::string& missing : {d + "/none.png", d})
        EXPECT_EQ(c.Ask("picture " + missing), "error no readable PNG picture at " + missing);
    // Names as the library lists them: not another case, nor a longer name.
    for (const char* request : {"show NOPE x", "show qr x", "show CODABLOCK_Z x", "show EAN13_ x"})
        EXPECT_EQ(c.Ask(request).rfind("error unknown symbology ", 0), 0u) << request;
    EXPECT_EQ(c.Ask("show GS1_128 x"), "ok");  // an underscore of the name itself
    EXPECT_EQ(c.Ask("view"), "ok 2\tpicture " + good + "\tshow GS1_128 x");
}

TEST_F(LiveTest, OneProgramPerImageAndStaleSocketsGo) {
    // Another program may neither run on the image nor replace it.
    Output info = Vxterm("info " + m_dir.path());
    EXPECT_EQ(info.code, 1) << info.out;
    EXPECT_NE(info.err.find("(pid " + std::to_string(getpid()) + ") is running on this image"),
              std::string::npos)
        << info.err;
    Output exec = Vxterm("exec " + m_dir.path() + " -- true");
    EXPECT_EQ(exec.code, 1);
    EXPECT_NE(exec.err.find("is running on this image"), std::string::npos) << exec.err;
    Output made = Vxterm("new " + m_dir.path() + " --force");
    EXPECT_NE(made.code, 0);
    EXPECT_NE(made.err.find("is running on this image"), std::string::npos) << made.err;
    EXPECT_TRUE(vxtest::HostFileExists(m_dir.path() + "/registry.reg"));

    // Stopped: the socket goes, and commands say no program runs.
    vxsim::StopTerminal();
    EXPECT_FALSE(vxtest::HostFileExists(m_dir.path() + "/control.sock"));
    EXPECT_EQ(vxsim::ImageOwner(m_dir.path()), 0);
    Output press = Vxterm("press " + m_dir.path() + " 0xD0");
    EXPECT_EQ(press.code, 1);
    EXPECT_EQ(press.err, "vxterm press: no program runs on " + m_dir.path() + "\n");
    // exec answers with the program's own status.
    Output status = Vxterm("exec " + m_dir.path() + " -- sh -c 'exit 3'");
    EXPECT_EQ(status.code, 3);
    EXPECT_NE(status.err.find("vxterm exec: sh exited with 3; " + m_dir.path() + " gained:\n"),
              std::string::npos)
        << status.err;
    Output missing = Vxterm("exec " + m_dir.path() + " -- /nonexistent/program");
    EXPECT_EQ(missing.code, 127);
    EXPECT_NE(missing.err.find("vxterm exec: cannot run /nonexistent/program"), std::string::npos);

    // A socket left by a killed program is replaced by the next start.
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", Socket().c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    std::string error;
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
    Connection c(Socket());
    EXPECT_EQ(c.Ask("clear"), "ok");
}

TEST_F(LiveTest, AHolderThatOffersItsImageGivesItUpToAStartingProgram) {
    Connection c(Socket());
    EXPECT_EQ(c.Ask("yield"), "error this program keeps its image until it ends");
    EXPECT_EQ(c.Ask("yield now"), "error yield takes no argument");

    // The offer is taken on the channel's thread; the holder stops on its own.
    std::atomic<int> asked{0};
    vxsim::OfferImage([&] { ++asked; });
    Output info;
    std::thread starter([&] { info = Vxterm("info " + m_dir.path()); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (asked == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(asked, 1);
    vxsim::EndProcess();
    vxsim::StopTerminal();
    starter.join();
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("engine   SE4500"), std::string::npos) << info.out;

    // Stopping withdrew the offer: a holder that did not renew it keeps its image.
    std::string error;
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
    Connection again(Socket());
    EXPECT_EQ(again.Ask("yield"), "error this program keeps its image until it ends");
}

TEST(LiveLongPath, SocketInTheRuntimeFolderIsRecordedInTheImage) {
    vxtest::TempDir base("vxlive");
    const std::string dir = base.path() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    std::string error;
    ASSERT_TRUE(vxsim::CreateTerminal(dir, vxsim::Profile(), &error)) << error;
    ASSERT_TRUE(vxsim::StartTerminal(dir, &error)) << error;
    const std::string path = vxsim::ChannelSocketPath(dir);
    EXPECT_EQ(vxtest::ReadHostFile(dir + "/control.path"), path + "\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        Connection c(path);
        EXPECT_EQ(c.Ask("identity"), "ok 6 0 -");
    }
    vxsim::StopTerminal();
    EXPECT_FALSE(vxtest::HostFileExists(path));
    EXPECT_FALSE(vxtest::HostFileExists(dir + "/control.path"));
}

LRESULT CALLBACK QuietProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(LiveTest, EveryDispatchedReadIsLogged) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = QuietProc;
    wc.lpszClassName = u"ReadWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND hwnd =
        CreateWindowExW(0, u"ReadWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    const UINT read = WM_USER + 100;
    ASSERT_TRUE(vxsim::PostTextMessage(hwnd, read, 3, u"two\nlines"));
    ASSERT_TRUE(PostMessageW(hwnd, read, 7, 0));                       // no text of the platform's
    ASSERT_TRUE(vxsim::PostTextMessage(hwnd, read + 1, 3, u"other"));  // not a read
    // Escapes before and after the first character beyond ASCII.
    ASSERT_TRUE(vxsim::PostTextMessage(hwnd, read, 4294967295u, u"a\\b\tcaf\u00e9\t\U0001F600\r"));
    for (const MSG& msg : TakeMessages()) DispatchMessageW(&msg);
    EXPECT_EQ(vxtest::ReadHostFile(m_dir.path() + "/logs/reads.log"),
              "ReadWindow\t3\ttwo\\nlines\nReadWindow\t7\t\n"
              "ReadWindow\t4294967295\ta\\\\b\\tcaf\xC3\xA9\\t\xF0\x9F\x98\x80\\r\n");
}

TEST_F(LiveTest, WatchFollowsEveryLogAsItGrows) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = QuietProc;
    wc.lpszClassName = u"WatchedWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND hwnd = CreateWindowExW(0, u"WatchedWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                nullptr);
    OutputDebugStringW(u"before the watch\r\n");  // not shown: only what comes later
    const std::string out = m_dir.path() + "/watch.out", err = m_dir.path() + "/watch.err";
    const pid_t watch = fork();
    ASSERT_GE(watch, 0);
    if (watch == 0) {
        freopen(out.c_str(), "w", stdout);
        freopen(err.c_str(), "w", stderr);
        execl(VXTERM_PATH, VXTERM_PATH, "watch", m_dir.path().c_str(), "--for", "10000",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    auto waitFor = [](const std::string& path, const std::string& text) {
        for (int i = 0; i < 1000 && vxtest::ReadHostFile(path).find(text) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return vxtest::ReadHostFile(path).find(text) != std::string::npos;
    };
    const bool watching = waitFor(err, "watching");
    OutputDebugStringW(u"hello console\r\n");
    vxsim::JournalEntry entry;
    entry.library = "QZ_Test.dll";
    entry.entry = "QZTestEntry";
    entry.args = {1};
    entry.result = 1;
    const std::string time = std::to_string(GetTickCount());  // the journal's first field
    vxsim::JournalCall(entry);
    MessageBoxW(nullptr, u"a box", u"Caption", MB_OK);
    vxsim::PostTextMessage(hwnd, WM_USER + 100, 5, u"a read");
    for (const MSG& msg : TakeMessages()) DispatchMessageW(&msg);
    Connection c(Socket());  // a live verb from another shell
    ASSERT_EQ(c.Ask("show QR hello"), "ok");
    const bool seen =
        waitFor(out, "read: ") && waitFor(out, "msgbox: ") && waitFor(out, "control: ");
    kill(watch, SIGTERM);
    waitpid(watch, nullptr, 0);
    ASSERT_TRUE(watching && seen) << vxtest::ReadHostFile(err) << vxtest::ReadHostFile(out);
    // Each log's lines in order; the logs are looked at one after another.
    std::vector<std::string> lines;
    std::istringstream text(vxtest::ReadHostFile(out));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "console: hello console",
                         "control: show QR hello (pid " + std::to_string(getpid()) + ")",
                         "engine: " + time + " QZ_Test.dll QZTestEntry(1) = 1",
                         "msgbox: [Caption] a box (0x00000000)", "read: WatchedWindow 5 a read"}));
}

// The C control interface: the same services, text copied out as snprintf
// does (truncated, terminated, the whole length answered).
TEST_F(LiveTest, CInterfaceDrivesAndReadsTheTerminal) {
    char buf[256];
    ASSERT_EQ(vxsim_terminal_dir(buf, sizeof buf), m_dir.path().size());
    EXPECT_EQ(buf, m_dir.path());
    EXPECT_EQ(vxsim_start_terminal(nullptr), 0);
    EXPECT_STREQ(vxsim_last_error(), "no image folder given");

    EXPECT_EQ(vxsim_press_key(0xD0), 0);
    ASSERT_TRUE(RegisterHotKey(nullptr, 0xD0, MOD_KEYUP, 0xD0));
    EXPECT_EQ(vxsim_press_key(0xD0), 1);
    EXPECT_EQ(vxsim_release_key(0xD0), 1);
    EXPECT_EQ(TakeMessages().size(), 2u);

    EXPECT_EQ(vxsim_show("EAN13", "5901234123457"), 1);
    EXPECT_EQ(vxsim_show("", "x"), 0);
    EXPECT_EQ(vxsim_show("NOPE", "x"), 0);
    const std::string picture = m_dir.path() + "/label.png";
    ASSERT_EQ(Vxterm("label " + picture + " QR x").code, 0);
    EXPECT_EQ(vxsim_show_picture((m_dir.path() + "/profile.ini").c_str()), 0);
    EXPECT_EQ(vxsim_show_picture(picture.c_str()), 1);
    EXPECT_EQ(vxsim::View().size(), 2u);
    vxsim_clear_view();
    EXPECT_TRUE(vxsim::View().empty());

    vxsim_clear_logs();
    vxsim::JournalEntry entry;
    entry.library = "QZ_Test.dll";
    entry.entry = "QZTestEntry";
    vxsim::JournalCall(entry);
    const std::string line = std::to_string(GetTickCount()) + " QZ_Test.dll QZTestEntry() = 0\n";
    EXPECT_EQ(vxsim_journal(nullptr, 0), line.size());
    EXPECT_EQ(vxsim_journal(buf, 8), line.size());
    EXPECT_STREQ(buf, line.substr(0, 7).c_str());
    OutputDebugStringW(u"console text\r\n");
    EXPECT_EQ(vxsim_console(buf, sizeof buf), 14u);
    EXPECT_STREQ(buf, "console text\r\n");
    MessageBoxW(nullptr, u"two\nlines", u"Caption", MB_OK);
    vxsim_message_boxes(buf, sizeof buf);
    EXPECT_STREQ(buf, "0x00000000\tCaption\ttwo\\nlines\n");
    vxsim_clear_logs();
    EXPECT_EQ(
        vxsim_journal(nullptr, 0) + vxsim_console(nullptr, 0) + vxsim_message_boxes(nullptr, 0),
        0u);
}

TEST_F(LiveTest, VxtermActsOnTheRunningProgram) {
    const std::string d = m_dir.path();
    ASSERT_TRUE(RegisterHotKey(nullptr, 0xD1, MOD_KEYUP, 0xD1));
    Output keys = Vxterm("keys " + d);
    EXPECT_EQ(keys.code, 0) << keys.err;
    EXPECT_EQ(keys.out,
              "VX5 on wce6: VX3_SCANKEY\n"
              "flag  key    code  now\n"
              "0     SCAN0  0xD0  -\n"
              "1     SCAN1  0xD1  scan key\n"
              "2     SCAN2  0xD2  -\n"
              "3     SCAN3  0xDA  -\n");

    std::vector<MSG> taken;
    Output tap = VxtermWhilePumping("tap " + d + " scan1 0", &taken);
    EXPECT_EQ(tap.code, 0) << tap.err;
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(HIWORD(taken[0].lParam), 0xD1);
    EXPECT_EQ(LOWORD(taken[1].lParam), UINT(MOD_KEYUP));

    struct Case {
        std::string args;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {"press " + d + " 0xD0", 1,
         "vxterm press: 0xD0 is not a registered hot key: nothing happened\n"},
        {"press " + d + " F6", 2,
         "vxterm press: unknown key 'F6' (a code 1..254 or a name from vxterm keys)\n"},
        {"show " + d + " \"codablock f\" 'two words'", 0, ""},
        {"show " + d + " NOSUCH x", 2, "vxterm show: unknown symbology 'NOSUCH'\n"},
        {"show " + d + " " + d + "/missing.png", 1,
         "vxterm show: no picture at " + d + "/missing.png\n"},
        {"show " + d + " --replace " + d + "/profile.ini", 1,
         "vxterm show: not a PNG picture: " + d + "/profile.ini\n"},
        {"show " + d, 2, "vxterm show: give PICTURE, SYMBOLOGY TEXT or --clear\n"},
        {"show " + d + " --replace QR " + std::string(5000, 'a'), 2,
         "vxterm show: TEXT is too long (a request is at most 4096 bytes)\n"},
        {"show " + d + " --replace QR 'a\x01b'", 2,
         "vxterm show: TEXT must be UTF-8, with no control character but tab, CR and LF\n"},
        {"tap " + d + " 0xD1 x", 2, "vxterm tap: MS must be 0..60000\n"},
        {"press " + d + "/nothing 0xD0", 1,
         "vxterm press: " + d + "/nothing is not a terminal image (no profile.ini)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Output o = Vxterm(c.args);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.err, c.err);
    }
    std::vector<vxsim::ViewEntry> view = vxsim::View();
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0].symbology, "CODABLOCK_F");
    EXPECT_EQ(view[0].text, u"two words");
    // show adds to the view, --replace puts one thing in place of all, and
    // view lists what the next scan reads.
    EXPECT_EQ(Vxterm("show " + d + " EAN13 5901234123457").code, 0);
    Output listed = Vxterm("view " + d);
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out, "show CODABLOCK_F two words\nshow EAN13 5901234123457\n");
    Output replaced = Vxterm("show " + d + " --replace QR 'only this'");
    EXPECT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_EQ(Vxterm("view " + d).out, "show QR only this\n");
    EXPECT_EQ(Vxterm("show " + d + " --clear --replace").code, 2);
    EXPECT_EQ(Vxterm("show " + d + " --clear").code, 0);
    EXPECT_TRUE(vxsim::View().empty());
    EXPECT_EQ(Vxterm("view " + d).out, "nothing in view\n");
    EXPECT_EQ(Vxterm("view " + d + "/nothing").code, 1);
}

// A program that calls the exports directly has its library constructed
// and attached (a module of the process like any other), and the engine
// library bound, before main: it runs on the image VX_TERMINAL
// names (or the built-in terminal, which says so), a bad image is refused
// loudly, and its own later start of a terminal is refused instead of
// unloading the engine under the library.
TEST(LinkedProgram, RunsOnTheChosenImageAndCannotPullItAway) {
    vxtest::TempDir base("vxlive");
    const std::string vx7 = base.path() + "/vx7", other = base.path() + "/other";
    vxsim::TerminalSetup setup;
    setup.os = 3;
    setup.identity = "VX7";
    setup.engine = 1;
    std::string error;
    ASSERT_TRUE(vxsim::BuildTerminal(vx7, setup, &error)) << error;
    ASSERT_TRUE(vxsim::BuildTerminal(other, vxsim::TerminalSetup(), &error)) << error;
    const std::string app = std::string("env -u VX_TERMINAL ") + LINKED_APP_PATH;
    const std::string refused =
        "start 0 a terminal cannot start while libraries are loaded (QZ_Barcode2D.dll, "
        "VX_BarcodeWrapper.dll): free them, or end the process with EndProcess, first\n";

    Output chosen = RunCommand("VX_TERMINAL=" + vx7 + " " + LINKED_APP_PATH + " " + other);
    EXPECT_EQ(chosen.code, 0) << chosen.err;
    EXPECT_EQ(chosen.err, "");
    EXPECT_EQ(chosen.out, "dir " + vx7 + "\n" + refused + "model 3\nopen 1\nload 1 0\nclose 1\n");
    EXPECT_NE(vxtest::ReadHostFile(vx7 + "/logs/journal.log").find("QZImagerOpen"),
              std::string::npos);

    Output builtIn = RunCommand(app);
    EXPECT_EQ(builtIn.code, 0);
    EXPECT_EQ(builtIn.err.rfind("vxplatform: started the built-in terminal (WCE 6.0, VX5, SE4500) "
                                "in /",
                                0),
              0u)
        << builtIn.err;
    EXPECT_EQ(std::count(builtIn.err.begin(), builtIn.err.end(), '\n'), 1);
    EXPECT_NE(builtIn.out.find("model 2\nopen 1\n"), std::string::npos) << builtIn.out;

    Output bad = RunCommand("VX_TERMINAL=" + base.path() + "/missing " + LINKED_APP_PATH);
    EXPECT_EQ(bad.code, 0);
    EXPECT_EQ(bad.err, "vxplatform: VX_TERMINAL=" + base.path() + "/missing cannot start: " +
                           base.path() + "/missing/profile.ini: cannot read the profile\n");
    EXPECT_NE(bad.out.find("open -13\nload 0 3\n"), std::string::npos) << bad.out;
}

}  // namespace
