// vxterm exec: runs a program on an image (VX_TERMINAL) and reports what the
// image's logs gained while it ran.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "log_follower.h"
#include "platform/channel.h"
#include "relay_view.h"
#include "verbs.h"

namespace vxterm {

const Verb kExecVerb = {
    "exec", "run a program on an image and report what its logs gained",
    "usage: vxterm exec DIR [--relay | --relay=all] -- PROGRAM [ARGS...]\n"
    "\n"
    "Runs PROGRAM with VX_TERMINAL=DIR, so that the platform starts the image in\n"
    "DIR at its first call; while it runs, other shells act on it (vxterm press,\n"
    "tap, show, watch). Afterwards reports on stderr what the image's logs\n"
    "gained: the reads delivered, console lines, message boxes and engine calls.\n"
    "Exits with the program's exit status (128 + the signal when one ended it).\n"
    "With --relay (VX_RELAY=yes for the program) the image's logs/relay.log records\n"
    "every platform call the libraries the program loaded made, and the report\n"
    "shows them; --relay=all (VX_RELAY=all) records the program's own calls too.\n"
    "SIGINT reaches the program from the terminal; SIGTERM and SIGHUP are passed on.\n",
    RunExec};

namespace {

pid_t g_child = 0;

void PassOn(int signal) {
    if (g_child > 0) kill(g_child, signal);
}

struct Gained {
    const char* file;
    const char* what;
    LogFollower follower;
    std::vector<std::string> lines;
};

}  // namespace

int RunExec(int argc, char** argv) {
    int split = 0;
    while (split < argc && std::strcmp(argv[split], "--") != 0) ++split;
    Args args;
    std::string error;
    if (!ParseArgs(split, argv, {}, {kRelayFlag, kRelayAllFlag}, &args, &error))
        return Fail("exec", error);
    const vxsim::RelayMode relay = RelayOption(args);
    if (args.positional.size() != 1 || split + 1 >= argc)
        return Fail("exec", split >= argc || split + 1 >= argc ? "missing -- PROGRAM"
                                                               : "give one DIR before --");
    const std::string dir = args.positional[0];
    char* real = realpath(dir.c_str(), nullptr);
    const std::string absolute = real ? real : dir;
    std::free(real);
    if (access((absolute + "/profile.ini").c_str(), F_OK) != 0)
        return Fail("exec", dir + " is not a terminal image (no profile.ini)", kExitFailed);
    if (int owner = vxsim::ImageOwner(absolute))
        return Fail("exec",
                    dir + ": a program (pid " + std::to_string(owner) +
                        ") is running on this image; stop it first",
                    kExitFailed);

    auto gained = [&](const char* file, const char* what) {
        return Gained{file, what, LogFollower(absolute + "/logs/" + file), {}};
    };
    Gained logs[] = {gained("reads.log", "reads delivered"), gained("console.log", "console lines"),
                     gained("msgbox.log", "message boxes"), gained("journal.log", "engine calls"),
                     gained("relay.log", "platform calls")};
    for (Gained& log : logs) log.follower.SkipToEnd();

    std::fflush(nullptr);
    g_child = fork();
    if (g_child < 0) return Fail("exec", std::string("fork: ") + std::strerror(errno), kExitFailed);
    if (g_child == 0) {
        setenv("VX_TERMINAL", absolute.c_str(), 1);
        if (relay != vxsim::RelayMode::Off)
            setenv("VX_RELAY", relay == vxsim::RelayMode::All ? "all" : "yes", 1);
        else
            unsetenv("VX_RELAY");
        execvp(argv[split + 1], argv + split + 1);
        std::fprintf(stderr, "vxterm exec: cannot run %s: %s\n", argv[split + 1],
                     std::strerror(errno));
        _exit(127);
    }
    // Ctrl-C goes to the whole process group: the program decides what it
    // does, and this process waits for it to end.
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, PassOn);
    signal(SIGHUP, PassOn);
    int status = 0;
    while (waitpid(g_child, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status)     ? WEXITSTATUS(status)
                     : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                           : kExitFailed;

    std::fprintf(stderr, "vxterm exec: %s %s %d; %s gained:\n", argv[split + 1],
                 WIFSIGNALED(status) ? "ended by signal" : "exited with",
                 WIFSIGNALED(status) ? WTERMSIG(status) : code, dir.c_str());
    for (Gained& log : logs) {
        log.lines = log.follower.Poll();
        const bool relayLog = std::strcmp(log.file, "relay.log") == 0;
        if (relayLog && relay == vxsim::RelayMode::Off) continue;
        std::fprintf(stderr, "  %-16s %zu\n", log.what, log.lines.size());
        if (relayLog) {
            for (const std::string& line : FoldPolls(log.lines))
                std::fprintf(stderr, "    %s\n", line.c_str());
            continue;
        }
        if (log.file[0] != 'r') continue;
        for (std::string line : log.lines) {  // CLASS \t WPARAM \t TEXT
            for (char& c : line)
                if (c == '\t') c = ' ';
            std::fprintf(stderr, "    %s\n", line.c_str());
        }
    }
    return code;
}

}  // namespace vxterm
