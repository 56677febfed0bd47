// The example application run on an image under vxterm exec and driven from
// outside through the live channel: a label picture read, a switched-off
// symbology not delivered, SIGTERM closes it, and exec reports what the
// image's logs gained; killed, it leaves the image to the next program.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "vx_test.h"

namespace {

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (real time, bounded) until the file holds the text.
bool WaitFor(const std::string& path, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
        if (vxtest::ReadHostFile(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ExampleApplication, PrintsTheReadsItIsDrivenTo) {
    vxtest::TempDir dir("vxexample");
    const std::string image = dir.path() + "/vx5", out = dir.path() + "/out.txt",
                      err = dir.path() + "/err.txt", vxterm = VXTERM_PATH;
    ASSERT_EQ(Shell(vxterm + " new " + image + " --clock virtual >/dev/null"), 0);
    ASSERT_EQ(Shell(vxterm + " label " + dir.path() + "/label.png QR 'hello terminal' >/dev/null"),
              0);

    const pid_t exec = fork();
    ASSERT_GE(exec, 0);
    if (exec == 0) {
        freopen(out.c_str(), "w", stdout);
        freopen(err.c_str(), "w", stderr);
        execl(VXTERM_PATH, VXTERM_PATH, "exec", image.c_str(), "--", SCAN_APP_PATH, "EAN13",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const bool ready = WaitFor(out, "scan_app: ready\n");
    if (ready) {
        for (const std::string& step :
             {"show " + image + " " + dir.path() + "/label.png", "tap " + image + " SCAN0",
              "show " + image + " --clear", "show " + image + " EAN13 5901234123457",
              "tap " + image + " 0xD0"})
            EXPECT_EQ(Shell(vxterm + " " + step), 0) << step;
    }
    kill(exec, SIGTERM);  // passed on to the program, which closes
    int status = 0;
    ASSERT_EQ(waitpid(exec, &status, 0), exec);
    ASSERT_TRUE(ready) << vxtest::ReadHostFile(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vxtest::ReadHostFile(err);
    EXPECT_EQ(vxtest::ReadHostFile(out), "scan_app: ready\nQR hello terminal\nscan_app: closed\n");
    const std::string report = vxtest::ReadHostFile(err);
    EXPECT_NE(report.find(" exited with 0; " + image +
                          " gained:\n  reads delivered  1\n"
                          "    __VX_BARCODE_DLL__ 37 QR 57 hello terminal\n"),
              std::string::npos)
        << report;
    // The image runs on the virtual clock, where a polling program runs time away.
    EXPECT_EQ(report.rfind("vxterm exec: warning: " + image + " runs on the virtual clock", 0), 0u)
        << report;
    EXPECT_EQ(vxtest::ReadHostFile(image + "/logs/reads.log"),
              "__VX_BARCODE_DLL__\t37\thello terminal\n");
    // The program is gone: the image is free again.
    EXPECT_EQ(Shell(vxterm + " press " + image + " 0xD0 2>/dev/null"), 1);
}

// A program killed outright leaves its socket behind: commands see no
// program, and the next program to start the image takes it over.
TEST(ExampleApplication, AKilledProgramLeavesTheImageToTheNext) {
    vxtest::TempDir dir("vxexample");
    const std::string image = dir.path() + "/vx5", vxterm = VXTERM_PATH;
    ASSERT_EQ(Shell(vxterm + " new " + image + " --clock virtual >/dev/null"), 0);
    const std::string killedOut = dir.path() + "/killed.txt";
    const pid_t app = fork();
    ASSERT_GE(app, 0);
    if (app == 0) {
        freopen(killedOut.c_str(), "w", stdout);
        setenv("VX_TERMINAL", image.c_str(), 1);
        execl(SCAN_APP_PATH, SCAN_APP_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(WaitFor(killedOut, "scan_app: ready\n"));
    kill(app, SIGKILL);
    waitpid(app, nullptr, 0);
    struct stat killed {};
    EXPECT_EQ(stat((image + "/control.sock").c_str(), &killed), 0) << "the killed program's socket";
    EXPECT_EQ(Shell(vxterm + " show " + image + " --clear 2>/dev/null"), 1);
    EXPECT_EQ(Shell(vxterm + " keys " + image + " | grep -q 'no program runs'"), 0);
    // The next start removed the killed program's socket, and its own.
    struct stat after {};
    EXPECT_NE(stat((image + "/control.sock").c_str(), &after), 0) << "a socket is still there";
}

}  // namespace
