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

#include "channel_client.h"
#include "cli.h"
#include "log_follower.h"
#include "platform/channel.h"
#include "platform/control.h"
#include "relay_view.h"
#include "symbology_tables.h"
#include "verbs.h"

namespace vxterm {

// Runs a program as a child process on a terminal image and afterwards prints to stderr what each
// of the image's logs gained. RunExec frees the image if a panel holds it, moves a follower to the
// end of each log, forks, waits for the child and then polls the followers once, so the lines they
// return are those written in between. The engine library named in the journal picks the table
// that translates the codes in reads.log. RunExec and the signal handler PassOn share only
// g_child.
static int RunExec(int argc, char** argv);

const Verb kExecVerb = {
    "exec", "run a program on an image and report what its logs gained",
    "usage: vxterm exec DIR [--relay | --relay=all] -- PROGRAM [ARGS...]\n"
    "\n"
    "Runs PROGRAM with VX_TERMINAL=DIR, so that the platform starts the image in\n"
    "DIR at its first call; while it runs, other shells act on it (vxterm press,\n"
    "tap, show, watch). Afterwards reports on stderr what the image's logs\n"
    "gained: the reads delivered, console lines, message boxes and engine calls.\n"
    "Exits with the program's exit status (128 + the signal when one ended it).\n"
    "A panel (vxterm serve) that holds the image gives it up for the program and\n"
    "takes it back when the program ends. On an image of the virtual clock a\n"
    "program that waits by polling (PeekMessageW and Sleep) runs the clock far\n"
    "ahead and keeps a core busy: exec warns; give programs run by hand an image\n"
    "of the real clock.\n"
    "With --relay (VX_RELAY=yes for the program) the image's logs/relay.log records\n"
    "every platform call the libraries the program loaded made, and the report\n"
    "shows them; --relay=all (VX_RELAY=all) records the program's own calls too.\n"
    "SIGINT reaches the program from the terminal; SIGTERM and SIGHUP are passed on.\n",
    RunExec};

namespace {

// Set by RunExec from fork() and read by PassOn, since a signal handler gets nothing but the
// signal number. Zero means that there is no child to signal.
pid_t g_child = 0;

// The test for a positive pid matters: kill() with 0 would signal the whole process group, and
// with -1, the value of a failed fork, every process this one may signal.
void PassOn(int signal) {
    if (g_child > 0) kill(g_child, signal);
}

// One log's share of the report: the follower is placed before the fork, lines is filled after the
// child has ended. RunExec builds it by position, so the order of the fields counts.
struct Gained {
    const char* file;
    const char* what;
    LogFollower follower;
    std::vector<std::string> lines;
};

// A holder that offers the image (the panel) gives it up when asked; true
// once the image is free.
bool AskToGiveUp(const std::string& dir) {
    ChannelClient holder;
    std::string details, error;
    if (!holder.Connect(dir, &error) || !holder.Ask("yield", &details, &error)) return false;
    // A granted "yield" does not yet mean that the image is free, so the owner is polled: 500
    // rounds of 10 ms, about five seconds, before giving up.
    for (int i = 0; i < 500; ++i) {  // the panel lets go within its next pass
        if (vxsim::ImageOwner(dir) == 0) return true;
        usleep(10 * 1000);
    }
    return false;
}

// Only advice: a profile that does not load or a clock that is not virtual returns without a word,
// and the run goes on in each case. The profile is loaded by the absolute path, while the message
// shows DIR as typed.
void WarnOfTheVirtualClock(const std::string& dir, const std::string& absolute) {
    vxsim::Profile profile;
    std::string error;
    if (!vxsim::LoadProfile(absolute + "/profile.ini", &profile, &error) ||
        profile.clock != vxsim::ClockMode::Virtual)
        return;
    std::fprintf(stderr,
                 "vxterm exec: warning: %s runs on the virtual clock, where a program that "
                 "waits by polling (PeekMessageW and Sleep) runs the clock far ahead and keeps "
                 "a core busy; for a program run by hand set \"mode = real\" under [clock] in "
                 "%s/profile.ini (or make the image with --clock real)\n",
                 dir.c_str(), dir.c_str());
}

// "QR 57": the symbology of an engine's read code in the library's numbering,
// "?" when the engine is unknown or has no symbology of that code.
std::string SymbologyOfCode(const vxengine::EngineTable* table, const std::string& code) {
    // Two lookups: the engine's table turns the code into a name, and ParseSymbology turns that
    // name into the library's number. An entry whose name ParseSymbology does not take is passed
    // over and the search goes on.
    long long value = 0;
    if (!table || !ParseNumber(code, &value)) return "?";
    for (size_t i = 0; i < table->codeCount; ++i) {
        int id = -1;
        if (table->codes[i].code == value && ParseSymbology(table->codes[i].name, &id))
            return SymbologyName(id) + " " + std::to_string(id);
    }
    return "?";
}

// The engine library of the journal's last line: "TIME LIBRARY ENTRY...".
std::string EngineLibrary(const std::vector<std::string>& journal) {
    // Searches from the newest line back and passes over lines with fewer than two spaces. For "12
    // foo.dll Open", from is 2 and to is 10, so the seven characters from index 3 on are returned:
    // "foo.dll".
    for (auto line = journal.rbegin(); line != journal.rend(); ++line) {
        const size_t from = line->find(' ');
        const size_t to = from == std::string::npos ? from : line->find(' ', from + 1);
        if (to != std::string::npos) return line->substr(from + 1, to - from - 1);
    }
    return "";
}

}  // namespace

static int RunExec(int argc, char** argv) {
    // Only the arguments before "--" go to ParseArgs, so the program's own options are never taken
    // for options of exec. Without a "--" split ends up equal to argc, which the checks below
    // report.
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
    // The child gets the absolute path, which still holds if the program changes its working
    // directory. When realpath fails, the path as typed is kept and the profile.ini test below
    // decides.
    char* real = realpath(dir.c_str(), nullptr);
    const std::string absolute = real ? real : dir;
    std::free(real);
    if (access((absolute + "/profile.ini").c_str(), F_OK) != 0)
        return Fail("exec", dir + " is not a terminal image (no profile.ini)", kExitFailed);
    // AskToGiveUp runs only when there is an owner. A holder that cannot be reached, refuses or
    // does not let go in time ends the command here, before anything is started.
    if (int owner = vxsim::ImageOwner(absolute); owner && !AskToGiveUp(absolute))
        return Fail("exec",
                    dir + ": a program (pid " + std::to_string(owner) +
                        ") is running on this image; stop it first",
                    kExitFailed);
    WarnOfTheVirtualClock(dir, absolute);

    auto gained = [&](const char* file, const char* what) {
        return Gained{file, what, LogFollower(absolute + "/logs/" + file), {}};
    };
    // The order is the order of the report, and the journal must stay at index 3, where the engine
    // library is looked up below.
    Gained logs[] = {gained("reads.log", "reads delivered"), gained("console.log", "console lines"),
                     gained("msgbox.log", "message boxes"), gained("journal.log", "engine calls"),
                     gained("relay.log", "platform calls")};
    // Has to come before the fork: any later, and the program's first lines could be skipped as
    // old ones.
    for (Gained& log : logs) log.follower.SkipToEnd();

    // Writes out pending output before the program can print, so the two keep their order; fork
    // would also hand the child a copy of any unwritten buffer.
    std::fflush(nullptr);
    g_child = fork();
    if (g_child < 0) return Fail("exec", std::string("fork: ") + std::strerror(errno), kExitFailed);
    if (g_child == 0) {
        // An ignored signal stays ignored across exec, so the default has to be put back here.
        signal(SIGPIPE, SIG_DFL);  // the program gets the signals it would get on its own
        setenv("VX_TERMINAL", absolute.c_str(), 1);
        // Without a relay option a VX_RELAY inherited from the shell is removed, in step with the
        // report, which then leaves out relay.log.
        if (relay != vxsim::RelayMode::Off)
            setenv("VX_RELAY", relay == vxsim::RelayMode::All ? "all" : "yes", 1);
        else
            unsetenv("VX_RELAY");
        // Passes on the tail of argv, program name first, and relies on the null pointer that ends
        // it. execvp returns only when it fails.
        execvp(argv[split + 1], argv + split + 1);
        std::fprintf(stderr, "vxterm exec: cannot run %s: %s\n", argv[split + 1],
                     std::strerror(errno));
        // _exit leaves out the exit handlers and stdio flushing inherited from the parent; 127 is
        // the shell's usual status for a command that cannot be run.
        _exit(127);
    }
    // Ctrl-C goes to the whole process group: the program decides what it
    // does, and this process waits for it to end.
    signal(SIGINT, SIG_IGN);
    // Set after the fork, so that the handlers belong to this process alone.
    signal(SIGTERM, PassOn);
    signal(SIGHUP, PassOn);
    int status = 0;
    // A signal handled by PassOn may interrupt the wait; the loop then waits again, so the child's
    // status is still collected.
    while (waitpid(g_child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program that exits with 3 gives 3; one ended by SIGTERM (15) gives 128 + 15 = 143.
    const int code = WIFEXITED(status)     ? WEXITSTATUS(status)
                     : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                           : kExitFailed;

    std::fprintf(stderr, "vxterm exec: %s %s %d; %s gained:\n", argv[split + 1],
                 WIFSIGNALED(status) ? "ended by signal" : "exited with",
                 WIFSIGNALED(status) ? WTERMSIG(status) : code, dir.c_str());
    // All logs are polled before any is printed, because reads.log comes first in the report but
    // needs the engine named in the journal.
    for (Gained& log : logs) log.lines = log.follower.Poll();
    const vxengine::EngineTable* table = vxengine::TableOfLibrary(EngineLibrary(logs[3].lines));
    for (Gained& log : logs) {
        const bool relayLog = std::strcmp(log.file, "relay.log") == 0;
        if (relayLog && relay == vxsim::RelayMode::Off) continue;
        std::fprintf(stderr, "  %-16s %zu\n", log.what, log.lines.size());
        if (relayLog) {
            for (const std::string& line : FoldPolls(log.lines))
                std::fprintf(stderr, "    %s\n", line.c_str());
            continue;
        }
        // By now relay.log has been dealt with, so 'r' can only mean reads.log; the other logs
        // show just their count.
        if (log.file[0] != 'r') continue;
        for (const std::string& line : log.lines) {  // CLASS \t WPARAM \t TEXT
            // For "A\t57\tHello" tab1 is 1 and tab2 is 4, so the code is "57" and the text
            // "Hello". A line without two tabs is printed as it stands.
            const size_t tab1 = line.find('\t');
            const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
            if (tab2 == std::string::npos) {
                std::fprintf(stderr, "    %s\n", line.c_str());
                continue;
            }
            const std::string code = line.substr(tab1 + 1, tab2 - tab1 - 1);
            std::fprintf(stderr, "    %s %s %s %s\n", line.substr(0, tab1).c_str(), code.c_str(),
                         SymbologyOfCode(table, code).c_str(), line.substr(tab2 + 1).c_str());
        }
    }
    return code;
}

}  // namespace vxterm
