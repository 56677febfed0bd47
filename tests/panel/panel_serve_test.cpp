// vxterm serve run as a user runs it, spoken to over HTTP: the token, bad
// and oversized requests (an error each, and the image untouched), the
// library hosted by the panel, and a program that starts on the image, reads
// and ends while the panel stays with it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/channel.h"
#include "vx_test.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct Response {
    int status = 0;
    std::string head, body;
};

int Connect(int port, int timeoutSeconds = 10) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    timeval timeout{timeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Sends raw bytes and reads one answer, up to the end of its body.
Response Send(int port, const std::string& bytes, int timeoutSeconds = 10) {
    Response r;
    int fd = Connect(port, timeoutSeconds);
    if (fd < 0) return r;
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string all;
    char buf[65536];
    ssize_t n;
    size_t split = std::string::npos, length = 0;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
        all.append(buf, size_t(n));
        if (split == std::string::npos && (split = all.find("\r\n\r\n")) != std::string::npos) {
            const size_t at = all.find("Content-Length: ");
            length = at < split ? std::strtoul(all.c_str() + at + 16, nullptr, 10) : 0;
        }
        if (split != std::string::npos && all.size() >= split + 4 + length) break;
    }
    close(fd);
    r.head = all.substr(0, split);
    r.body = split == std::string::npos ? "" : all.substr(split + 4);
    if (all.compare(0, 9, "HTTP/1.1 ") == 0) r.status = std::atoi(all.c_str() + 9);
    return r;
}

std::string Request(const std::string& method, const std::string& target, int port,
                    const std::string& headers = "", const std::string& body = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           headers + "\r\n" + body;
}

// Clients that send a request's head one line every 1.5 s and connect again
// as soon as the panel drops them, all from one thread.
class Tricklers {
public:
    Tricklers(int port, size_t count) : m_thread([this, port, count] { Run(port, count); }) {}
    ~Tricklers() {
        m_stop = true;
        m_thread.join();
    }
    int connections() const { return m_connections; }

private:
    void Run(int port, size_t count) {
        std::vector<pollfd> fds(count, pollfd{-1, POLLIN, 0});
        std::vector<steady_clock::time_point> next(count);
        while (!m_stop) {
            const auto now = steady_clock::now();
            for (size_t i = 0; i < count; ++i) {
                const char* line = "X-Slow: 1\r\n";
                if (fds[i].fd < 0) {
                    if ((fds[i].fd = Connect(port)) < 0) continue;
                    ++m_connections;
                    line = "GET /api/state HTTP/1.1\r\n";
                } else if (now < next[i]) {
                    continue;
                }
                send(fds[i].fd, line, std::strlen(line), MSG_NOSIGNAL);
                next[i] = now + milliseconds(1500);
            }
            poll(fds.data(), fds.size(), 50);
            for (pollfd& p : fds) {
                if (p.fd < 0 || p.revents == 0) continue;
                char buf[512];
                if (recv(p.fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) {
                    close(p.fd);
                    p.fd = -1;
                }
            }
        }
        for (const pollfd& p : fds)
            if (p.fd >= 0) close(p.fd);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// vxterm serve on an image, stopped (SIGTERM) when the object goes.
class Panel {
public:
    // tmp: the panel's temporary folder ($TMPDIR), where its pictures are.
    Panel(const std::string& dir, const std::string& idle, const std::string& tmp = "") {
        int out[2];
        if (pipe(out) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            if (!tmp.empty()) setenv("TMPDIR", tmp.c_str(), 1);
            execl(VXTERM_PATH, VXTERM_PATH, "serve", dir.c_str(), "--idle", idle.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        m_out = fdopen(out[0], "r");
        char line[512] = {};
        if (!m_out || !fgets(line, sizeof line, m_out)) return;
        // "panel for DIR at http://127.0.0.1:PORT/?token=TOKEN"
        const std::string text = line;
        const size_t at = text.find("http://127.0.0.1:"), tok = text.find("?token=");
        if (at == std::string::npos || tok == std::string::npos) return;
        port = std::atoi(text.c_str() + at + 17);
        token = text.substr(tok + 7, 32);
    }
    ~Panel() { Stop(); }
    int Stop() {
        if (m_pid <= 0) return m_status;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = 0;
        if (m_out) fclose(m_out);
        m_out = nullptr;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_status;
    }
    Response Post(const std::string& action, const std::string& form = "") {
        return Send(port, Request("POST", "/api/" + action, port,
                                  "X-Panel-Token: " + token +
                                      "\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                                  form));
    }
    Response Get(const std::string& target) {
        return Send(port, Request("GET", target, port, "X-Panel-Token: " + token + "\r\n"));
    }
    // A page connected to the event stream: the panel holds the image for
    // it while it stays open (closing the descriptor leaves); -1 on failure.
    int OpenPage() {
        const int page = Connect(port);
        if (page < 0) return -1;
        const std::string events =
            Request("GET", "/api/events", port, "X-Panel-Token: " + token + "\r\n");
        send(page, events.data(), events.size(), MSG_NOSIGNAL);
        return page;
    }
    // Waits until the panel's state holds the text.
    bool StateHas(const std::string& text, milliseconds within = milliseconds(8000)) {
        const auto until = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < until) {
            if (Get("/api/state").body.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return false;
    }

    int port = 0;
    std::string token;

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    int m_status = -1;
};

class PanelServe : public ::testing::Test {
protected:
    void SetUp() override {
        m_image = m_dir.path() + "/image";
        // Real time: a program's pump lasts as long as it says, for the panel to act meanwhile.
        const std::string cmd = std::string(VXTERM_PATH) + " new " + m_image +
                                " --clock real >/dev/null && " + VXTERM_PATH + " label " +
                                m_dir.path() + "/label.png QR 'hello panel' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Reads() const { return vxtest::ReadHostFile(m_image + "/logs/reads.log"); }

    vxtest::TempDir m_dir{"vxserve"};
    std::string m_image;
};

TEST_F(PanelServe, BadArgumentsGiveOneLineAndAnExitCode) {
    Panel busy(m_image, "5000");  // holds a port for the case of a port in use
    ASSERT_GT(busy.port, 0);
    const struct {
        std::string args;
        int code;
        std::string err;
    } cases[] = {
        {"serve", 2, "vxterm serve: expected DIR\n"},
        {"serve " + m_image + " " + m_image, 2, "vxterm serve: too many arguments\n"},
        {"serve " + m_image + " --port 70000", 2, "vxterm serve: --port: a port number 0..65535\n"},
        {"serve " + m_image + " --idle soon", 2, "vxterm serve: --idle: milliseconds 0..3600000\n"},
        {"serve " + m_image + " --open", 2, "vxterm serve: unknown option --open\n"},
        {"serve " + m_dir.path() + "/none", 1,
         "vxterm serve: no terminal image at " + m_dir.path() +
             "/none (make one with vxterm new)\n"},
        {"serve " + m_image + " --port " + std::to_string(busy.port), 1,
         "vxterm serve: cannot listen on 127.0.0.1:" + std::to_string(busy.port) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string err = m_dir.path() + "/err.txt";
        // A panel that starts by mistake is stopped: the case fails, the test goes on.
        const int status = std::system(
            ("timeout 10 " + std::string(VXTERM_PATH) + " " + c.args + " >/dev/null 2>" + err)
                .c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.code);
        EXPECT_EQ(vxtest::ReadHostFile(err), c.err);
    }
    const std::string help = m_dir.path() + "/help.txt";
    EXPECT_EQ(std::system((std::string(VXTERM_PATH) + " serve --help >" + help).c_str()), 0);
    EXPECT_EQ(
        vxtest::ReadHostFile(help).rfind("usage: vxterm serve DIR [--port N] [--idle MS]\n", 0),
        0u);
}

TEST_F(PanelServe, TheTokenIsNeededInItsHeaderAndNeverSetAsACookie) {
    Panel panel(m_image, "5000");
    ASSERT_GT(panel.port, 0);
    const int p = panel.port;
    const std::string t = panel.token;
    const std::string wrong(32, '0');
    // Every port of the host receives the cookies of 127.0.0.1: the token in
    // one would reach a page served on any other port.
    const std::string cookie = "Cookie: vxpanel" + std::to_string(p) + "=" + t + "\r\n";
    struct Case {
        std::string request;
        int status;
    } cases[] = {
        // The page's own files hold no secret: a reload, with no token left
        // in its address, loads them.
        {Request("GET", "/", p), 200},
        {Request("GET", "/?token=" + t, p), 200},
        {Request("GET", "/panel.js", p), 200},
        {Request("GET", "/api/state", p), 403},
        {Request("GET", "/api/state", p, cookie), 403},
        {Request("GET", "/api/state?token=" + t, p), 403},
        {Request("GET", "/api/state", p, "X-Panel-Token: " + wrong + "\r\n"), 403},
        {Request("GET", "/api/state", p, "X-Panel-Token: " + t.substr(0, 31) + "\r\n"), 403},
        {Request("GET", "/api/events", p, cookie), 403},
        {Request("GET", "/api/picture?n=0", p, cookie), 403},
        {Request("POST", "/api/load", p, cookie), 403},
        {Request("POST", "/api/load?token=" + t, p), 403},
        {"GET /api/state HTTP/1.1\r\nHost: attacker.example:" + std::to_string(p) +
             "\r\nX-Panel-Token: " + t + "\r\nConnection: close\r\n\r\n",
         403},
        {"GET / HTTP/1.1\r\nHost: attacker.example:" + std::to_string(p) +
             "\r\nConnection: close\r\n\r\n",
         403},
        {Request("GET", "/api/state", p, "X-Panel-Token: " + t + "\r\n"), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 200));
        const Response r = Send(p, c.request);
        EXPECT_EQ(r.status, c.status) << r.head;
        EXPECT_EQ(r.head.find("Set-Cookie"), std::string::npos) << r.head;
        EXPECT_EQ(r.head.find("Access-Control-Allow-Origin"), std::string::npos) << r.head;
        if (c.status == 403) {
            EXPECT_NE(r.body.find("\"error\":"), std::string::npos);
        }
    }
    const Response page = Send(p, Request("GET", "/?token=" + t, p));
    EXPECT_NE(page.head.find("Referrer-Policy: no-referrer"), std::string::npos) << page.head;
    EXPECT_NE(page.body.find("<script src=\"panel.js\""), std::string::npos);

    // The event stream takes the token from its header, as the page sends it.
    int stream = Connect(p);
    ASSERT_GE(stream, 0);
    const std::string events = Request("GET", "/api/events", p, "X-Panel-Token: " + t + "\r\n");
    send(stream, events.data(), events.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    ssize_t n;
    while (got.find("event: state") == std::string::npos &&
           (n = recv(stream, buf, sizeof buf, 0)) > 0)
        got.append(buf, size_t(n));
    close(stream);
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got.substr(0, 200);
    EXPECT_NE(got.find("event: state"), std::string::npos) << got.substr(0, 200);
    EXPECT_EQ(got.find("Set-Cookie"), std::string::npos);
    EXPECT_EQ(panel.Stop(), 0);
}

TEST_F(PanelServe, ClientsTricklingTheirHeadsDoNotLockTheTokenOut) {
    Panel panel(m_image, "5000");
    ASSERT_GT(panel.port, 0);
    constexpr size_t kSlow = 24;  // more than the panel has workers
    {
        Tricklers slow(panel.port, kSlow);
        while (slow.connections() < int(kSlow)) std::this_thread::sleep_for(milliseconds(10));
        std::this_thread::sleep_for(milliseconds(1500));  // every one has sent a second line
        const std::string request =
            Request("GET", "/api/state", panel.port, "X-Panel-Token: " + panel.token + "\r\n");
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("request " + std::to_string(i + 1));
            const auto start = steady_clock::now();
            const Response r = Send(panel.port, request, 4);
            const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
            EXPECT_EQ(r.status, 200) << r.head;
            // A bound on being answered at all while they hold, not a speed.
            EXPECT_LT(took.count(), 3000);
        }
        // The slow heads were dropped and came back, and still held nothing.
        EXPECT_GT(slow.connections(), int(kSlow));
    }
    EXPECT_EQ(panel.Stop(), 0);
}

TEST_F(PanelServe, BadRequestsGetAnErrorAndLeaveTheImageAsItWas) {
    Panel panel(m_image, "5000");
    ASSERT_GT(panel.port, 0);
    EXPECT_EQ(panel.Post("open").status, 409);  // nothing is loaded yet
    ASSERT_EQ(panel.Post("load").status, 200);
    ASSERT_EQ(panel.Post("open").status, 200);
    std::this_thread::sleep_for(milliseconds(50));
    const std::string registry = vxtest::ReadHostFile(m_image + "/registry.reg");
    const std::string view = panel.Get("/api/view").body;

    const int p = panel.port;
    const std::string auth = "X-Panel-Token: " + panel.token + "\r\n";
    struct Case {
        std::string request;
        int status;
    } cases[] = {
        {"NONSENSE\r\n\r\n", 400},
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p) +
             "\r\nX-Big: " + std::string(9000, 'b') + "\r\n\r\n",
         400},
        {"POST /api/picture HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p) + "\r\n" + auth +
             "Content-Length: 10000000\r\n\r\n",
         413},
        {Request("POST", "/api/picture", p, auth + "Content-Type: image/png\r\n",
                 "GIF89a not a png"),
         400},
        {Request("POST", "/api/bogus", p, auth), 404},
        {Request("GET", "/nothing/here", p, auth), 404},
        {Request("POST", "/api/press?vk=999", p, auth), 400},
        {Request("POST", "/api/press?vk=0xZZ", p, auth), 400},
        {Request("POST", "/api/release", p, auth), 400},
        {Request("POST", "/api/scankeys?family=vx3&flags=1,2,3,4,5", p, auth), 400},
        {Request("POST", "/api/scankeys?family=vx9&flags=1", p, auth), 400},
        {Request("POST", "/api/scankeys?family=vx3&flags=1,,0", p, auth), 400},
        {Request("POST", "/api/label?symbology=QR&text=", p, auth), 400},
        {Request("POST", "/api/label?symbology=NOPE&text=x", p, auth), 400},
        {Request("POST", "/api/label?symbology=QR&text=" + std::string(600, 'x'), p, auth), 400},
        {Request("POST", "/api/symbology?id=NOPE&on=0", p, auth), 400},
        {Request("POST", "/api/symbology?id=QR&on=2", p, auth), 400},
        {Request("POST", "/api/symbologies?set=maybe", p, auth), 400},
        {Request("GET", "/api/picture?n=99999999999", p, auth), 404},
        {Request("GET", "/api/picture?n=../../etc/passwd", p, auth), 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 80));
        const Response r = Send(p, c.request);
        EXPECT_EQ(r.status, c.status) << r.head << r.body;
    }
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(vxtest::ReadHostFile(m_image + "/registry.reg"), registry);
    EXPECT_EQ(panel.Get("/api/view").body, view);
    EXPECT_TRUE(panel.StateHas("\"mode\":\"hosted\""));
    EXPECT_TRUE(panel.StateHas("\"open\":true"));

    // And the panel works on: the scan key, a label in view, a held key reads it.
    ASSERT_EQ(panel.Post("scankeys", "family=vx3&flags=1,0,0,0").status, 200);
    EXPECT_EQ(panel.Post("label", "symbology=QR&text=after+errors").status, 200);
    EXPECT_EQ(panel.Post("press", "vk=0xD0").body,
              "{\"ok\":true,\"message\":\"a hot key took it\"}");
    EXPECT_EQ(panel.Post("release", "vk=208").status, 200);
    EXPECT_EQ(Reads(), "__VX_BARCODE_DLL__\t37\tafter errors\n");
    EXPECT_EQ(panel.Stop(), 0);
}

TEST_F(PanelServe, AProgramStartingOnTheImageTakesItAndGivesItBack) {
    Panel panel(m_image, "300");
    ASSERT_GT(panel.port, 0);
    // A page holds the image while it is connected.
    int page = panel.OpenPage();
    ASSERT_GE(page, 0);
    ASSERT_TRUE(panel.StateHas("\"mode\":\"hosted\""));
    ASSERT_EQ(panel.Post("scankeys", "family=vx3&flags=1,0,0,0").status, 200);

    // A program starts: the panel gives the image up, becomes the program's
    // channel client, and its keys and pictures reach the program. The
    // program ends: the page still holds the image, so the panel hosts it
    // again, and gives it up again to the next program.
    for (const std::string round : {"1", "2"}) {
        SCOPED_TRACE("program " + round);
        const std::string script = m_dir.path() + "/app" + round + ".txt";
        ASSERT_TRUE(vxtest::WriteHostFile(script,
                                          "open\ncallback typed\nscankey vx3 1 0 0 0\npump 2000\n"
                                          "expect-read QR round " +
                                              round + "\nclose\n"));
        int runCode = -1;
        std::thread program([&] {
            runCode = std::system(
                (std::string(VXTERM_PATH) + " run " + m_image + " " + script + " >/dev/null")
                    .c_str());
        });
        EXPECT_TRUE(panel.StateHas("\"mode\":\"client\""));
        EXPECT_EQ(panel.Post("open").status, 409);  // the program's library is its own
        EXPECT_EQ(panel.Post("label", "symbology=QR&text=round+" + round).status, 200);
        bool taken = false;
        for (int i = 0; i < 100 && !taken; ++i) {  // until the program has set its scan key
            taken =
                panel.Post("press", "vk=0xD0").body.find("a hot key took it") != std::string::npos;
            if (!taken) std::this_thread::sleep_for(milliseconds(20));
        }
        EXPECT_TRUE(taken);
        EXPECT_EQ(panel.Post("release", "vk=0xD0").status, 200);
        program.join();
        EXPECT_EQ(runCode, 0);
        EXPECT_NE(Reads().find("__VX_BARCODE_DLL__\t37\tround " + round + "\n"), std::string::npos)
            << Reads();
        EXPECT_TRUE(panel.StateHas("\"mode\":\"hosted\""));
    }
    // The page closes: the panel gives the image up.
    close(page);
    EXPECT_TRUE(panel.StateHas("\"mode\":\"idle\""));
    EXPECT_EQ(vxsim::ImageOwner(m_image), 0);
    EXPECT_EQ(panel.Stop(), 0);
}

// What the live verbs do while the panel records (the panel hosting the
// library) is in the recording, in order before the reads it brought about,
// and the recording replays.
TEST_F(PanelServe, TheLiveVerbsAreRecordedAndReplayed) {
    Panel panel(m_image, "300");
    ASSERT_GT(panel.port, 0);
    int page = panel.OpenPage();
    ASSERT_GE(page, 0);
    ASSERT_TRUE(panel.StateHas("\"mode\":\"hosted\""));
    ASSERT_EQ(panel.Post("open").status, 200);
    ASSERT_EQ(panel.Post("scankeys", "family=vx3&flags=1,0,0,0").status, 200);
    ASSERT_EQ(panel.Post("record", "on=1").status, 200);
    const std::string vxterm = std::string(VXTERM_PATH) + " ";
    for (const std::string& verb :
         {"show " + m_image + " QR 'from the shell'", "tap " + m_image + " 0xD0",
          "show " + m_image + " " + m_dir.path() + "/label.png"})
        ASSERT_EQ(std::system((vxterm + verb + " >/dev/null").c_str()), 0) << verb;
    EXPECT_TRUE(panel.StateHas("expect-read QR from the shell"));
    ASSERT_EQ(panel.Post("record", "on=0&name=live").status, 200);
    const std::string recording = vxtest::ReadHostFile(m_image + "/recordings/live.txt");
    size_t at = 0;
    for (const char* line : {"\nview QR from the shell\n", "\npress 0xD0\npump ",
                             "\nexpect-read QR from the shell\n", "\nimage live/view-"}) {
        const size_t next = recording.find(line, at);
        EXPECT_NE(next, std::string::npos) << line << " (in order)\n" << recording;
        if (next != std::string::npos) at = next;
    }
    EXPECT_NE(recording.find("\nrelease 0xD0\n"), std::string::npos) << recording;
    EXPECT_EQ(
        std::system((vxterm + "run " + m_image + " " + m_image + "/recordings/live.txt >/dev/null")
                        .c_str()),
        0)
        << recording;
    close(page);
    EXPECT_EQ(panel.Stop(), 0);
}

// One request line on the terminal's control channel, as any program on the
// image may send; answers the reply line.
std::string AskChannel(const std::string& image, const std::string& line) {
    const std::string path = vxsim::ChannelSocketPath(image);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return "";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::string reply;
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        send(fd, (line + "\n").data(), line.size() + 1, MSG_NOSIGNAL);
        char c;
        while (recv(fd, &c, 1, 0) == 1 && c != '\n') reply += c;
    }
    if (fd >= 0) close(fd);
    return reply;
}

// The view holds 32 pictures, each a file of the panel's until it leaves
// the view, and a recording keeps 64 MiB of pictures until it is saved: past
// either, a picture from the page gets an error that says what to do. A
// picture another program shows is kept only from a plain file of at most
// 4 MiB, or recorded as a comment that says so.
TEST_F(PanelServe, TheViewAndARecordingKeepWhatTheyCanHold) {
    const std::string tmp = m_dir.path() + "/tmp";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    Panel panel(m_image, "300", tmp);
    ASSERT_GT(panel.port, 0);
    const int page = panel.OpenPage();
    ASSERT_GE(page, 0);
    ASSERT_TRUE(panel.StateHas("\"mode\":\"hosted\""));
    const auto files = [&] {
        size_t n = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp))
            n += entry.is_regular_file();
        return n;
    };
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(panel.Post("label", "symbology=QR&text=n" + std::to_string(i)).status, 200) << i;
    EXPECT_EQ(files(), 32u);
    const Response full = panel.Post("label", "symbology=QR&text=one+more");
    EXPECT_EQ(full.status, 409);
    EXPECT_NE(full.body.find("the view holds at most 32 pictures: clear it first"),
              std::string::npos)
        << full.body;
    ASSERT_EQ(panel.Post("clear").status, 200);
    EXPECT_EQ(files(), 0u);

    ASSERT_EQ(panel.Post("record", "on=1").status, 200);
    std::string png = "\x89PNG\r\n\x1a\n";
    png.resize(4 << 20, '\0');
    const auto picture = [&] {
        return Send(
            panel.port,
            Request("POST", "/api/picture", panel.port,
                    "X-Panel-Token: " + panel.token + "\r\nContent-Type: image/png\r\n", png));
    };
    for (int i = 0; i < 16; ++i) ASSERT_EQ(picture().status, 200) << i;
    const Response over = picture();
    EXPECT_EQ(over.status, 409);
    EXPECT_NE(over.body.find("the recording keeps at most 64 MiB of pictures: save it first"),
              std::string::npos)
        << over.body;
    ASSERT_EQ(panel.Post("clear").status, 200);

    // A picture of more than 4 MiB another program shows (the terminal checks
    // its header only).
    const std::string big = m_dir.path() + "/big.png";
    ASSERT_TRUE(vxtest::WriteHostFile(
        big, vxtest::ReadHostFile(m_dir.path() + "/label.png") + std::string(5 << 20, '\0')));
    EXPECT_EQ(AskChannel(m_image, "picture " + big), "ok");
    EXPECT_TRUE(panel.StateHas("not a file of at most 4 MiB: not recorded"));
    ASSERT_EQ(panel.Post("record", "on=0&name=capped").status, 200);
    const std::string recording = vxtest::ReadHostFile(m_image + "/recordings/capped.txt");
    size_t images = 0, notKept = 0;
    for (size_t at = 0; (at = recording.find("\nimage capped/view-", at)) != std::string::npos;
         ++at)
        ++images;
    for (size_t at = 0; (at = recording.find("not recorded", at)) != std::string::npos; ++at)
        ++notKept;
    EXPECT_EQ(images, 16u) << recording;
    EXPECT_EQ(notKept, 1u) << recording;
    close(page);
    EXPECT_EQ(panel.Stop(), 0);
}

// Faults from the page: a malformed one is refused; an engine fault is the
// profile's for its time, and the profile's own value is back once it ends
// or the panel gives the image up.
TEST_F(PanelServe, FaultsFromThePageAreCheckedAndEnd) {
    Panel panel(m_image, "60000");
    ASSERT_GT(panel.port, 0);
    ASSERT_EQ(panel.Post("load").status, 200);
    for (const char* bad :
         {"", "call=Sleep&error=5", "call=CreateFileW", "call=CreateFileW&error=-1", "engine=melt",
          "engine=open", "engine=open&result=1&for=x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(panel.Post("fault", bad).status, 400);
    }
    EXPECT_EQ(panel.Post("relay", "mode=loud").status, 400);
    EXPECT_EQ(panel.Post("fault", "call=CreateFileW&error=5").body,
              "{\"ok\":true,\"message\":\"the next CreateFileW fails with 5\"}");
    const std::string profile = m_image + "/profile.ini";
    ASSERT_EQ(panel.Post("fault", "engine=open&result=-2&for=200").status, 200);
    EXPECT_NE(vxtest::ReadHostFile(profile).find("open_result = -2"), std::string::npos);
    EXPECT_TRUE(panel.StateHas("the engine faults ended"));
    EXPECT_NE(vxtest::ReadHostFile(profile).find("open_result = 1"), std::string::npos);
    ASSERT_EQ(panel.Post("fault", "engine=record").status, 200);
    EXPECT_NE(vxtest::ReadHostFile(profile).find("record_unfilled = yes"), std::string::npos)
        << vxtest::ReadHostFile(profile);
    ASSERT_EQ(panel.Post("unload").status, 200);
    EXPECT_NE(vxtest::ReadHostFile(profile).find("record_unfilled = no"), std::string::npos);
    EXPECT_EQ(panel.Stop(), 0);
}

// A program started with vxterm exec while a page holds the image: exec asks
// the panel to give the image up, the program runs and reads what the panel
// shows and presses, and when it ends the panel takes the image back.
TEST_F(PanelServe, AProgramUnderExecRunsAndThePanelTakesTheImageBack) {
    Panel panel(m_image, "300");
    ASSERT_GT(panel.port, 0);
    int page = panel.OpenPage();
    ASSERT_GE(page, 0);
    ASSERT_TRUE(panel.StateHas("\"mode\":\"hosted\""));

    const std::string out = m_dir.path() + "/app.out", err = m_dir.path() + "/app.err";
    const pid_t exec = fork();
    ASSERT_GE(exec, 0);
    if (exec == 0) {
        freopen(out.c_str(), "w", stdout);
        freopen(err.c_str(), "w", stderr);
        execl(VXTERM_PATH, VXTERM_PATH, "exec", m_image.c_str(), "--", SCAN_APP_PATH, nullptr);
        _exit(127);
    }
    bool ready = false;
    for (int i = 0; i < 800 && !ready; ++i) {
        ready = vxtest::ReadHostFile(out).find("scan_app: ready\n") != std::string::npos;
        if (!ready) std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_TRUE(ready) << vxtest::ReadHostFile(err);
    EXPECT_TRUE(panel.StateHas("\"mode\":\"client\""));
    EXPECT_EQ(panel.Post("snapshot", "name=during").status, 409);  // the program's image
    EXPECT_EQ(panel.Post("snapshot", "name=../x").status, 400);
    ASSERT_EQ(panel.Post("record", "on=1").status, 200);
    EXPECT_EQ(panel.Post("label", "symbology=QR&text=under+exec").status, 200);
    EXPECT_NE(panel.Post("press", "vk=0xD0").body.find("a hot key took it"), std::string::npos);
    EXPECT_EQ(panel.Post("release", "vk=0xD0").status, 200);
    for (int i = 0; i < 300 && vxtest::ReadHostFile(out).find("QR under exec") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(milliseconds(10));
    // The live verbs act on the program too, and are recorded once each
    // (the panel's own requests through the channel are not taken twice).
    const std::string vxterm = std::string(VXTERM_PATH) + " ";
    for (const std::string& verb :
         {"show " + m_image + " --clear", "show " + m_image + " QR 'from the shell'",
          "tap " + m_image + " 0xD0"})
        EXPECT_EQ(std::system((vxterm + verb + " >/dev/null").c_str()), 0) << verb;
    // Recorded from outside: the keys, the picture and the read, and the
    // header says the program's own calls are not in it.
    // (the read log names the engine's code, which the panel has not
    // learned the symbology of: "-")
    EXPECT_TRUE(panel.StateHas("expect-read - from the shell"));
    EXPECT_EQ(panel.Post("record", "on=0&name=outside").status, 200);
    const std::string recording = vxtest::ReadHostFile(m_image + "/recordings/outside.txt");
    for (const char* line :
         {"its own library calls are not in this recording", "\nimage outside/view-0.png\n",
          "\npress 0xD0\n", " under exec\n", "\nrelease 0xD0\n", "\nclear-view\n",
          "\nview QR from the shell\n", "\nexpect-read - from the shell\n"})
        EXPECT_NE(recording.find(line), std::string::npos) << line << "\n" << recording;
    size_t presses = 0;
    for (size_t at = recording.find("\npress 0xD0\n"); at != std::string::npos;
         at = recording.find("\npress 0xD0\n", at + 1))
        ++presses;
    EXPECT_EQ(presses, 2u) << recording;
    kill(exec, SIGTERM);  // passed on to the program, which closes
    int status = 0;
    ASSERT_EQ(waitpid(exec, &status, 0), exec);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vxtest::ReadHostFile(err);
    EXPECT_EQ(vxtest::ReadHostFile(out),
              "scan_app: ready\nQR under exec\nQR from the shell\nscan_app: closed\n")
        << vxtest::ReadHostFile(err);
    EXPECT_TRUE(panel.StateHas("\"mode\":\"hosted\""));
    EXPECT_EQ(vxsim::ImageOwner(m_image) > 0, true);
    close(page);
    EXPECT_EQ(panel.Stop(), 0);
}

}  // namespace
