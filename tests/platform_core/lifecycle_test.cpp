// The terminal's lifecycle as a program sees it: after a stop every call
// fails with ERROR_NOT_READY and no built-in terminal takes the stopped one's
// place; the built-in terminal's folders that killed programs left behind are
// removed when it next starts.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/control.h"
#include "platform/windows.h"
#include "vx_test.h"

namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a folder of the test's own while it lives.
class TemporaryFolder {
public:
    TemporaryFolder() {
        const char* old = std::getenv("TMPDIR");
        if (old) m_old = old;
        m_had = old != nullptr;
        setenv("TMPDIR", m_dir.path().c_str(), 1);
    }
    ~TemporaryFolder() {
        if (m_had)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    const std::string& path() const { return m_dir.path(); }

private:
    vxtest::TempDir m_dir{"vxtmp"};
    std::string m_old;
    bool m_had = false;
};

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A pid that ran and has ended (reaped, so it does not run as a zombie).
pid_t EndedPid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

class LifecycleTest : public vxtest::EmptyTerminalTest {};

TEST_F(LifecycleTest, CallsAfterAStopFailAndStartNoTerminal) {
    TemporaryFolder tmp;
    vxsim::StopTerminal();

    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &key), ERROR_NOT_READY);
    struct Case {
        const char* call;
        bool failed;
    };
    SetLastError(0);
    const Case cases[] = {
        {"CreateFileW", CreateFileW(u"\\Nand\\x.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                    nullptr) == INVALID_HANDLE_VALUE},
        {"LoadLibraryW", LoadLibraryW(u"QZ_Barcode2D.dll") == nullptr},
        {"CreateEventW", CreateEventW(nullptr, FALSE, FALSE, u"WaitEvent") == nullptr},
        {"GetVersionExW",
         [] {
             OSVERSIONINFOW info{};
             info.dwOSVersionInfoSize = sizeof info;
             return !GetVersionExW(&info);
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.failed) << c.call;
    }
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    // Nothing started in the stopped terminal's place.
    EXPECT_FALSE(vxsim::TerminalRunning());
    EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{});

    // A start ends the refusal.
    std::string error;
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
    EXPECT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Ident", 0, nullptr, 0, 0, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(LifecycleTest, TheBuiltInTerminalRemovesFoldersOfEndedProgramsWhenItStarts) {
    TemporaryFolder tmp;
    const std::string dead = std::to_string(EndedPid());
    const std::string alive = std::to_string(getpid());
    auto make = [&](const std::string& name, bool lockFile) {
        fs::create_directories(tmp.path() + "/" + name + "/root");
        if (lockFile) {
            ASSERT_TRUE(
                vxtest::WriteHostFile(tmp.path() + "/" + name + "/control.lock", dead + "\n"));
        }
    };
    make("vxterm-default-" + dead + "-aaaaaa", true);   // its program ended
    make("vxterm-default-" + dead + "-bbbbbb", false);  // ended before it started
    make("vxterm-default-" + alive + "-cccccc", true);  // its program runs
    make("vxterm-default-dddddd", true);                // an older name, its lock free
    make("vxterm-default-eeeeee", false);               // an older name, never started
    make("elsewhere", false);
    fs::create_directory_symlink(tmp.path() + "/elsewhere",
                                 tmp.path() + "/vxterm-default-" + dead + "-ffffff");

    vxsim::StopTerminal();
    std::string error;
    ASSERT_TRUE(vxsim::StartDefaultTerminal(&error)) << error;
    const std::string started = fs::path(vxsim::TerminalDir()).filename().string();
    EXPECT_EQ(started.rfind("vxterm-default-" + alive + "-", 0), 0u) << started;
    std::vector<std::string> expected = {"elsewhere", "vxterm-default-" + alive + "-cccccc",
                                         "vxterm-default-" + dead + "-ffffff",
                                         "vxterm-default-eeeeee", started};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(tmp.path()), expected);
    EXPECT_TRUE(fs::is_directory(tmp.path() + "/elsewhere/root"));
    vxsim::StopTerminal();
    fs::remove_all(tmp.path() + "/" + started);
}

}  // namespace
