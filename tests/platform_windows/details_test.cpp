// Smaller behaviours of the platform that programs rely on: a module's view
// of itself during its exit step,
// WM_QUIT past a range filter, the message-box log's lines, and the
// temporary files a killed writer leaves in the image.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/afx.h"
#include "windows_fixture.h"

namespace vxwin {
namespace {

namespace fs = std::filesystem;

// Runs a table of independent checks, each a function that takes the image folder and returns an
// empty string on success or a description of what differed. The one test calls them in table
// order and carries on after a mismatch, so a single run can report several. They share one
// started terminal, so a check begins with the queue and the log as the earlier ones left them.
// The last check stops that terminal and starts it again on the same image.
class DetailsTest : public PlatformTest {};

// Each case answers "" when the platform behaves, else what it did instead.
struct Case {
    const char* what;
    std::function<std::string(const std::string& imageDir)> run;
};

std::string ModuleKnownDuringExit(const std::string&) {
    // Cleared first, so that a value left by an earlier load cannot pass for this one's.
    unsetenv("VXTEST_APP_EXIT_SEEN");
    HMODULE module = LoadLibraryW(u"vxtest_app.dll");
    if (!module) return "not loaded";
    // Drops the only reference taken here, so the exit step has already run when the variable is
    // read. The answer travels through the environment because the library's own memory may be
    // gone by then.
    FreeLibrary(module);
    const char* seen = std::getenv("VXTEST_APP_EXIT_SEEN");
    std::string want = "\\Windows\\vxtest_app.dll|export";
    return seen && seen == want ? "" : std::string("saw ") + (seen ? seen : "nothing");
}

std::string QuitPastRangeFilter(const std::string&) {
    // The codes 3 and 4 tell the two quit messages apart: the GetMessageW step cannot pass on the
    // message meant for the peek.
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 3, 0);
    MSG msg{};
    // The filter admits one number, WM_USER (0x0400), and WM_QUIT is 0x0012, so the peek succeeds
    // only if quit is exempt from the range.
    if (!PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE)) return "peek found nothing";
    if (msg.message != WM_QUIT || msg.wParam != 3) return "peek took another message";
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 4, 0);
    if (GetMessageW(&msg, nullptr, WM_USER, WM_USER) != FALSE || msg.wParam != 4)
        return "GetMessageW did not end on WM_QUIT";
    return "";
}

std::string MessageBoxLines(const std::string& imageDir) {
    MessageBoxW(nullptr, u"line one\r\nline two\tend", u"Scan", MB_OK | MB_ICONERROR);
    MessageBoxW(nullptr, u"C:\\path", nullptr, MB_OKCANCEL);
    AfxMessageBox(u"DipSwitch Read Error[1]!");
    const std::string log = vxtest::ReadHostFile(imageDir + "/logs/msgbox.log");
    // Tabs separate the fields and a newline ends the record, so those characters inside a text
    // are written as escapes, and a backslash is doubled. MB_OK with MB_ICONERROR gives 0x10. A
    // null caption is logged as "Error", and AfxMessageBox uses the program's name.
    const std::string want =
        "0x00000010\tScan\tline one\\r\\nline two\\tend\n"
        "0x00000001\tError\tC:\\\\path\n"
        "0x00000000\tplatform_windows_test\tDipSwitch Read Error[1]!\n";
    if (log != want) return "log:\n" + log;
    // Every line reads back as the box that was shown.
    auto boxes = vxsim::MessageBoxLog();
    size_t at = 0;
    for (const auto& box : boxes) {
        // Takes one record at a time: the length is end - at, and stepping past the newline puts
        // the next search at the following type field.
        size_t end = log.find('\n', at);
        vxsim::MessageBoxEntry back;
        if (!vxsim::ParseMessageBoxEntry(std::string_view(log).substr(at, end - at), &back) ||
            back.type != box.type || back.caption != box.caption || back.text != box.text)
            return "line does not read back: " + log.substr(at, end - at);
        at = end + 1;
    }
    // One line has a single tab, one has seven hex digits in its type instead of eight, and one
    // has an escape the format does not know. The null result pointer is enough, as only the
    // refusal matters.
    for (const char* bad : {"0x00000000\tno second tab", "0x0000001\tA\tB", "0x00000000\tA\tB\\x"})
        if (vxsim::ParseMessageBoxEntry(bad, nullptr)) return std::string("accepted ") + bad;
    // Raw bytes other than a tab or newline pass through a field.
    vxsim::MessageBoxEntry raw;
    if (!vxsim::ParseMessageBoxEntry("0x00000000\tA\x01\tB\r", &raw) || raw.caption != u"A\x01" ||
        raw.text != u"B\r")
        return "a raw control byte does not read back";
    return boxes.size() == 3 ? "" : "boxes " + std::to_string(boxes.size());
}

std::string StaleTemporariesRemovedAtStart(const std::string& imageDir) {
    pid_t child = fork();
    // _exit skips the exit handlers and stream buffers the child inherited, which would otherwise
    // run or be flushed twice.
    if (child == 0) _exit(0);
    // Reaping matters: an unreaped child stays a zombie, and its process number would still count
    // as existing.
    waitpid(child, nullptr, 0);  // a writer that is gone
    // Names of both forms: NAME.tmp.<pid> and NAME.tmp.<pid>.<random>.
    const std::string random = ".00c0ffee00c0ffee";
    const std::string dead = imageDir + "/registry.reg.tmp." + std::to_string(child);
    const std::string deadRandom = dead + random;
    // The parent process is still running, so files with its number must survive the restart.
    const std::string live = imageDir + "/registry.reg.tmp." + std::to_string(getppid());
    const std::string liveRandom = live + random;
    // This process is alive too, yet its file is expected to go: the number of the starting
    // process itself does not protect a file.
    const std::string own = imageDir + "/profile.ini.tmp." + std::to_string(getpid()) + random;
    const std::string notOne = imageDir + "/registry.reg.tmp.notes";
    for (const std::string* path : {&dead, &deadRandom, &live, &liveRandom, &own, &notOne})
        vxtest::WriteHostFile(*path, "half");
    // The removal belongs to the start, so the files are planted first and the terminal is then
    // restarted on the same folder.
    vxsim::StopTerminal();
    std::string error;
    if (!vxsim::StartTerminal(imageDir, &error)) return error;
    for (const std::string* path : {&dead, &deadRandom, &own})
        if (fs::exists(*path)) return "a stale temporary file is left: " + *path;
    for (const std::string* path : {&live, &liveRandom, &notOne})
        if (!fs::exists(*path)) return "a file that is no stale temporary was removed: " + *path;
    return "";
}

TEST_F(DetailsTest, SmallerPlatformBehaviours) {
    const Case cases[] = {
        {"a module knows its name and exports during its exit step", ModuleKnownDuringExit},
        {"WM_QUIT is retrieved past a range filter", QuitPastRangeFilter},
        {"the message-box log has type, caption and text, one line a box", MessageBoxLines},
        {"stale registry.reg.tmp.* files go at the next start", StaleTemporariesRemovedAtStart},
    };
    for (const Case& c : cases) EXPECT_EQ("", c.run(m_dir->path())) << c.what;
}

}  // namespace
}  // namespace vxwin
