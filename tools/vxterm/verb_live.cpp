// vxterm press, release, tap, show, keys and watch: acting on the terminal a
// program is running, through its control channel, and following its logs.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "channel_client.h"
#include "cli.h"
#include "log_follower.h"
#include "panel_text.h"
#include "platform/channel.h"
#include "platform/control.h"
#include "session.h"
#include "verbs.h"

namespace vxterm {

// Acts on a running terminal by sending one-line text requests over its control channel, and
// follows its logs. Press, release and tap share ConnectForKey, which turns KEY into a code, and
// SendKey, which sends it and waits for the program to settle. Show builds and checks its request
// before it connects, so bad input never reaches the view. Keys starts the image itself when no
// program runs on it. Watch does not use the channel: it polls the log files.
static int RunPress(int argc, char** argv);
static int RunRelease(int argc, char** argv);
static int RunTap(int argc, char** argv);
static int RunShow(int argc, char** argv);
static int RunView(int argc, char** argv);
static int RunKeys(int argc, char** argv);
static int RunWatch(int argc, char** argv);

const Verb kPressVerb = {
    "press", "press a key of the terminal a program runs on",
    "usage: vxterm press DIR KEY\n"
    "\n"
    "Presses KEY on the terminal of the program running on the image in DIR, as\n"
    "its keyboard does: a registered hot key posts WM_HOTKEY to the program's\n"
    "queue. KEY is a code (0xD0, 208) or a key's name (vxterm keys DIR lists them).\n"
    "Returns once the program has handled the key and its reads (at most 2 s).\n"
    "Exits 1 when no program runs on DIR or no hot key took the key.\n",
    RunPress};

const Verb kReleaseVerb = {"release", "release a key of the terminal a program runs on",
                           "usage: vxterm release DIR KEY\n"
                           "\n"
                           "Releases KEY (see vxterm press); a hot key registered with\n"
                           "MOD_KEYUP posts its release.\n",
                           RunRelease};

const Verb kTapVerb = {"tap", "press a key, hold it, release it",
                       "usage: vxterm tap DIR KEY [MS]\n"
                       "\n"
                       "Presses KEY, holds it MS milliseconds of real time (default 100)\n"
                       "and releases it (see vxterm press).\n",
                       RunTap};

const Verb kShowVerb = {
    "show", "put a picture or a symbology and text in the scanner's view",
    "usage: vxterm show DIR [--replace] PICTURE\n"
    "       vxterm show DIR [--replace] SYMBOLOGY TEXT\n"
    "       vxterm show DIR --clear\n"
    "\n"
    "Adds a barcode picture (a PNG file), or a read of SYMBOLOGY (a name of the\n"
    "library's numbering or its id) with TEXT, to the view of the scanner of the\n"
    "program running on DIR; the next scan reads everything in view (vxterm view\n"
    "DIR lists it). --replace empties the view first, so that it holds only this;\n"
    "--clear empties it.\n",
    RunShow};

const Verb kViewVerb = {"view", "list what is in the scanner's view",
                        "usage: vxterm view DIR\n"
                        "\n"
                        "Lists what the scanner of the program running on DIR has in view, in\n"
                        "the order it was put there (vxterm show adds to it): one line each,\n"
                        "\"picture PATH\", \"show SYMBOLOGY TEXT\" or \"code WPARAM TEXT\", text\n"
                        "escaped as on the channel. Every entry is read by the next scan.\n",
                        RunView};

const Verb kKeysVerb = {
    "keys", "list the model's scan keys with their codes",
    "usage: vxterm keys DIR\n"
    "\n"
    "Lists the keys the model's scan-key record stands for on its release: flag,\n"
    "name, key code, and whether the key is a registered hot key now (when a\n"
    "program runs on DIR).\n",
    RunKeys};

const Verb kWatchVerb = {
    "watch", "follow an image's console, engine calls, reads, message boxes and live verbs",
    "usage: vxterm watch DIR [--for MS]\n"
    "\n"
    "Prints every line the image's logs gain, as it comes, tagged console:,\n"
    "engine:, read:, msgbox: or control: (a press, release, picture, show or\n"
    "clear asked for over the control channel, with the asker's pid), until\n"
    "interrupted (or for MS milliseconds).\n",
    RunWatch};

namespace {

// Parses "DIR KEY [MS]" style arguments: exactly min..max positionals.
bool Positionals(const char* verb, int argc, char** argv, size_t min, size_t max, Args* args,
                 const std::set<std::string>& values, const std::set<std::string>& flags,
                 int* code) {
    // The exit code is written only on failure, and the callers return it as it is.
    std::string error;
    if (!ParseArgs(argc, argv, values, flags, args, &error)) {
        *code = Fail(verb, error);
        return false;
    }
    if (args->positional.size() < min || args->positional.size() > max) {
        *code = Fail(verb, args->positional.size() < min ? "missing arguments (see --help)"
                                                         : "too many arguments");
        return false;
    }
    return true;
}

// Asks the terminal for its release and model and derives the key table from the answer. The model
// text is optional: ConnectForKey passes null because it needs only the keys.
bool Identity(ChannelClient& client, KeyTable* table, std::string* model, std::string* error) {
    std::string details;
    if (!client.Ask("identity", &details, error)) return false;
    unsigned major = 0, minor = 0;
    char name[256] = {};
    // The answer is "MAJOR MINOR NAME". The last conversion takes the rest of the line, spaces
    // included, and stops at 255 characters to leave room for the closing null in name. All three
    // parts must be there.
    if (std::sscanf(details.c_str(), "%u %u %255[^\n]", &major, &minor, name) != 3) {
        *error = "unexpected identity: " + details;
        return false;
    }
    std::string orig;
    // A "-" or a name that cannot be unescaped counts as no name. For "5 2 -" orig becomes empty,
    // and the model shown is then ModelName's text for the code.
    if (!vxsim::UnescapeChannelText(name, &orig) || orig == "-") orig.clear();
    const int os = OsCode(major, minor), code = ModelCode(orig);
    *table = KeysOf(os, code);
    if (model) *model = (orig.empty() ? ModelName(code) : orig) + " on " + OsName(os);
    return true;
}

// Connects and resolves KEY; answers the exit code on failure.
bool ConnectForKey(const char* verb, const std::string& dir, const std::string& key,
                   ChannelClient& client, unsigned* code, int* exit) {
    std::string error;
    if (!client.Connect(dir, &error)) {
        *exit = Fail(verb, error, kExitFailed);
        return false;
    }
    KeyTable table;
    long long number = 0;
    // A numeric key needs no table, so the terminal is asked for its identity only when KEY is not
    // a number; otherwise ParseKey gets an empty table.
    if (!ParseNumber(key, &number) && !Identity(client, &table, nullptr, &error)) {
        *exit = Fail(verb, error, kExitFailed);
        return false;
    }
    if (!ParseKey(key, table, code)) {
        *exit = Fail(verb, "unknown key '" + key + "' (a code 1..254 or a name from vxterm keys)");
        return false;
    }
    return true;
}

// 208 becomes "0xD0" and 10 becomes "0x0A". RunKeys looks for this exact spelling in the
// terminal's answer, so a change of format here affects both the requests and that search.
std::string CodeText(unsigned code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

// Sends "press CODE" or "release CODE"; a key no hot key took fails.
int SendKey(const char* verb, const char* request, ChannelClient& client, unsigned code,
            bool mustTake) {
    // A failed request is always an error, while an answer other than "taken" is one only if
    // mustTake is set. Such a key has caused nothing to wait for, so the idle request is left out.
    std::string details, error;
    if (!client.Ask(std::string(request) + " " + CodeText(code), &details, &error))
        return Fail(verb, error, kExitFailed);
    if (details != "taken" && mustTake)
        return Fail(verb, CodeText(code) + " is not a registered hot key: nothing happened",
                    kExitFailed);
    // Done once the program has handled the key and what it caused (the
    // scan's reads), so that the next command finds it settled.
    if (details == "taken" && !client.Ask("idle 2000", &details, &error))
        return Fail(verb, error, kExitFailed);
    return kExitOk;
}

// Shared by press and release. Only "press" starts with 'p', so only a press must be taken by a
// hot key; a release that none took still succeeds.
int KeyVerb(const Verb& verb, const char* request, int argc, char** argv) {
    Args args;
    int code = 0;
    if (!Positionals(verb.name, argc, argv, 2, 2, &args, {}, {}, &code)) return code;
    ChannelClient client;
    unsigned key = 0;
    if (!ConnectForKey(verb.name, args.positional[0], args.positional[1], client, &key, &code))
        return code;
    return SendKey(verb.name, request, client, key, request[0] == 'p');
}

}  // namespace

static int RunPress(int argc, char** argv) { return KeyVerb(kPressVerb, "press", argc, argv); }

static int RunRelease(int argc, char** argv) {
    return KeyVerb(kReleaseVerb, "release", argc, argv);
}

static int RunTap(int argc, char** argv) {
    Args args;
    int code = 0;
    if (!Positionals("tap", argc, argv, 2, 3, &args, {}, {}, &code)) return code;
    long long hold = 100;
    if (args.positional.size() == 3 &&
        (!ParseNumber(args.positional[2], &hold) || hold < 0 || hold > 60000))
        return Fail("tap", "MS must be 0..60000");
    ChannelClient client;
    unsigned key = 0;
    if (!ConnectForKey("tap", args.positional[0], args.positional[1], client, &key, &code))
        return code;
    // A press that fails ends the tap before any release is sent. SendKey returns after waiting
    // for the program to settle, so the hold below starts then and the key is down for MS plus
    // that wait.
    if ((code = SendKey("tap", "press", client, key, true)) != kExitOk) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    // A hot key may be registered for the press alone, so a release that nobody took does not fail
    // the tap.
    return SendKey("tap", "release", client, key, false);
}

static int RunShow(int argc, char** argv) {
    Args args;
    int code = 0;
    if (!Positionals("show", argc, argv, 1, 3, &args, {}, {"--clear", "--replace"}, &code))
        return code;
    const bool clear = args.Has("--clear");
    // --clear goes with DIR alone, and everything else needs more than DIR. One comparison catches
    // both mistakes: DIR alone without --clear, and --clear with a picture or text.
    if (clear != (args.positional.size() == 1))
        return Fail("show", "give PICTURE, SYMBOLOGY TEXT or --clear");
    if (clear && args.Has("--replace")) return Fail("show", "give --clear or --replace, not both");
    std::string request;
    if (clear) {
        request = "clear";
    } else if (args.positional.size() == 2) {
        // The path is used by another process, whose working directory may differ, so it is made
        // absolute here. realpath allocates the result, and each way out of this branch frees it.
        char* real = realpath(args.positional[1].c_str(), nullptr);
        struct stat st;
        // The null test comes first, so that stat never gets a null path; free() accepts one.
        if (!real || stat(real, &st) != 0 || !S_ISREG(st.st_mode)) {
            std::free(real);
            return Fail("show", "no picture at " + args.positional[1], kExitFailed);
        }
        if (!vxsim::IsPngPicture(real)) {  // refused before --replace empties the view
            std::free(real);
            return Fail("show", "not a PNG picture: " + args.positional[1], kExitFailed);
        }
        request = "picture " + vxsim::EscapeChannelText(real);
        std::free(real);
    } else {
        int id = 0;
        if (!ParseSymbology(args.positional[1], &id))
            return Fail("show", "unknown symbology '" + args.positional[1] + "'");
        // Spaces separate the parts of a request, so a symbology name must not contain any: "A B"
        // is sent as "A_B". The text comes last and is escaped instead.
        std::string name = SymbologyName(id);
        for (char& c : name)
            if (c == ' ') c = '_';
        if (args.positional[2].empty()) return Fail("show", "TEXT must not be empty");
        request = "show " + name + " " + vxsim::EscapeChannelText(args.positional[2]);
    }
    // The request is checked as the channel checks it, so that one it would
    // refuse (too long, a raw control character) never follows --replace's
    // clear and leaves the view empty.
    vxsim::ChannelRequest parsed;
    std::string refused;
    if (!vxsim::ParseChannelRequest(request, &parsed, &refused)) {
        // Puts the parser's reason in terms of the TEXT argument. The first case depends on the
        // parser's exact wording; the rfind from position 0 tests whether the request begins with
        // "show ". Refusals of other requests keep the parser's own words.
        if (refused == "request too long")
            refused = "TEXT is too long (a request is at most " +
                      std::to_string(vxsim::kChannelMaxLine) + " bytes)";
        else if (request.rfind("show ", 0) == 0)
            refused = "TEXT must be UTF-8, with no control character but tab, CR and LF";
        return Fail("show", refused);
    }
    // The steps below are chained so that the first failure stops the rest: connect, then clear if
    // --replace is given, then the request itself.
    ChannelClient client;
    std::string details, error;
    if (!client.Connect(args.positional[0], &error) ||
        (args.Has("--replace") && !client.Ask("clear", &details, &error)) ||
        !client.Ask(request, &details, &error))
        return Fail("show", error, kExitFailed);
    return kExitOk;
}

static int RunView(int argc, char** argv) {
    Args args;
    int code = 0;
    if (!Positionals("view", argc, argv, 1, 1, &args, {}, {}, &code)) return code;
    ChannelClient client;
    std::string details, error;
    if (!client.Connect(args.positional[0], &error) || !client.Ask("view", &details, &error))
        return Fail("view", error, kExitFailed);
    // "N<TAB>ENTRY<TAB>ENTRY..."
    const size_t tab = details.find('\t');
    // An answer without a tab holds no entries.
    if (tab == std::string::npos) {
        std::printf("nothing in view\n");
        return kExitOk;
    }
    size_t begin = tab + 1;
    // For "2\tpicture /a\tshow QR X" begin is 2 and end 12, which prints "picture /a"; then 13 and
    // 22, which prints "show QR X"; begin is then 23, past the size of 22, and the loop ends.
    while (begin <= details.size()) {
        size_t end = details.find('\t', begin);
        if (end == std::string::npos) end = details.size();
        std::printf("%s\n", details.substr(begin, end - begin).c_str());
        begin = end + 1;
    }
    return kExitOk;
}

static int RunKeys(int argc, char** argv) {
    Args args;
    int code = 0;
    if (!Positionals("keys", argc, argv, 1, 1, &args, {}, {}, &code)) return code;
    const std::string& dir = args.positional[0];
    ChannelClient client;
    std::string error, details;
    // Remembers whether a program was already there, because client is connected in both cases
    // further down.
    bool live = client.Connect(dir, &error);
    // Declared outside the branch that starts it, so that it lives as long as the requests below
    // need its channel.
    Session own;  // no program runs: start the image here and ask its channel
    if (!live) {
        // A directory without profile.ini cannot be started as an image, so the error from the
        // failed connection is reported.
        if (access((dir + "/profile.ini").c_str(), F_OK) != 0)
            return Fail("keys", error, kExitFailed);
        if (!own.Start(dir, &error) || !client.Connect(dir, &error))
            return Fail("keys", error, kExitFailed);
    }
    KeyTable table;
    std::string model;
    if (!Identity(client, &table, &model, &error) || !client.Ask("keys", &details, &error))
        return Fail("keys", error, kExitFailed);
    std::printf("%s: %s\n", model.c_str(),
                table.record.empty() ? "no scan key can be assigned" : table.record.c_str());
    if (!live) std::printf("no program runs on %s: no key is registered now\n", dir.c_str());
    if (!table.keys.empty()) std::printf("flag  key    code  now\n");
    for (const ModelKey& key : table.keys) {
        // The spaces added around the list make each code match as a whole word, the first and
        // last included: in "0xD0 0xD1" the search for " 0xD1 " succeeds only because of the added
        // space at the end.
        const bool registered =
            (" " + details + " ").find(" " + CodeText(key.code) + " ") != std::string::npos;
        std::printf("%-5d %-6s %s  %s\n", key.flag, key.name.c_str(), CodeText(key.code).c_str(),
                    registered ? "scan key" : "-");
    }
    return kExitOk;
}

namespace {

// The tag is both the prefix printed before each line and what Follow goes by to choose the line's
// format, so renaming one can change how its lines are shown.
struct Followed {
    const char* tag;
    LogFollower follower;
};

// Prints the lines a log gained since the last look.
void Follow(Followed& log) {
    log.follower.Poll([&](const std::string& text) {
        std::string line = StripColours(text);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the console's CR LF
        // One letter is enough to tell "read" and "msgbox" from the rest, but "console" and
        // "control" begin alike, hence the full comparison for the latter. Console and engine
        // lines need no rearranging.
        if (log.tag[0] == 'r') {                                    // CLASS \t WPARAM \t TEXT
            for (char& c : line)
                if (c == '\t') c = ' ';
        } else if (log.tag[0] == 'm') {
            line = panel::MessageBoxShown(line);
        } else if (std::strcmp(log.tag, "control") == 0) {  // PID \t REQUEST
            // "412\tpress 0xD0" is shown as "press 0xD0 (pid 412)"; a line without a tab stays as
            // it is.
            const size_t tab = line.find('\t');
            if (tab != std::string::npos)
                line = line.substr(tab + 1) + " (pid " + line.substr(0, tab) + ")";
        }
        std::printf("%s: %s\n", log.tag, line.c_str());
    });
    // Sends the lines out at once even when stdout is a pipe, and lets a failed write show up in
    // the ferror test in RunWatch.
    std::fflush(stdout);
}

}  // namespace

static int RunWatch(int argc, char** argv) {
    Args args;
    int code = 0;
    if (!Positionals("watch", argc, argv, 1, 1, &args, {"--for"}, {}, &code)) return code;
    const std::string& dir = args.positional[0];
    // -1 stands for no time limit. Negative input is refused, so it can come only from a missing
    // --for; with --for 0 the loop below never runs.
    long long forMs = -1;
    if (!args.Get("--for").empty() && (!ParseNumber(args.Get("--for"), &forMs) || forMs < 0))
        return Fail("watch", "--for needs milliseconds");
    // Without this test a mistyped DIR would be watched without end and without a message.
    if (access((dir + "/profile.ini").c_str(), F_OK) != 0)
        return Fail("watch", dir + " is not a terminal image (no profile.ini)", kExitFailed);
    // Each round goes through the logs in this order, so lines of different logs that arrive
    // within the same round are grouped by log, not sorted by time.
    Followed logs[] = {{"console", LogFollower(dir + "/logs/console.log")},
                       {"engine", LogFollower(dir + "/logs/journal.log")},
                       {"read", LogFollower(dir + "/logs/reads.log")},
                       {"msgbox", LogFollower(dir + "/logs/msgbox.log")},
                       {"control", LogFollower(dir + "/logs/control.log")}};
    for (Followed& log : logs) log.follower.SkipToEnd();  // only what comes from now on
    std::fprintf(stderr, "watching %s%s\n", dir.c_str(), forMs < 0 ? " (Ctrl-C to stop)" : "");
    // Without a limit this time is already past, but the loop tests forMs first and never looks at
    // it. The steady clock keeps the limit right if the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(forMs);
    while (forMs < 0 || std::chrono::steady_clock::now() < end) {
        // Sleeping before the poll means that the last round still picks up lines written during
        // its sleep. The run can therefore overshoot: with --for 120 rounds start at about 0, 50
        // and 100 ms and the loop ends near 150.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (Followed& log : logs) Follow(log);
        if (std::ferror(stdout)) break;  // whoever read the lines has gone
    }
    return kExitOk;
}

}  // namespace vxterm
