// vxterm serve: the terminal panel in a browser, on 127.0.0.1 only.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli.h"
#include "verbs.h"
#include "panel_feed.h"
#include "panel_host.h"
#include "panel_server.h"

namespace vxterm {

// Serves the panel for one image until SIGINT or SIGTERM. RunServe checks the arguments, draws a
// token from RandomToken and makes a temporary picture folder, then builds the feed, watcher, host
// and server on top of one another. The main thread stays in the server's Run while a second
// thread waits for the signals and calls Stop. The signals have to be blocked before those objects
// and the thread exist, and the folder is removed only after they are gone.
static int RunServe(int argc, char** argv);

const Verb kServeVerb = {
    "serve", "a terminal panel in the browser",
    "usage: vxterm serve DIR [--port N] [--idle MS]\n"
    "\n"
    "Serves a panel for the image in DIR at http://127.0.0.1:N/ (any free port\n"
    "unless --port names one) and prints its address with a random token. The\n"
    "page keeps the token for its tab (never in a cookie) and sends it in the\n"
    "X-Panel-Token header; a request without it is refused, but for the page's\n"
    "own files, which hold no secret. The page shows the terminal, its\n"
    "keypad with the scan keys marked (press and hold a key with the mouse),\n"
    "the scanner's view (drop a PNG picture, or draw a label), the reads as they\n"
    "arrive, the debug console, the engine journal, the message boxes and the\n"
    "registry, all live.\n"
    "\n"
    "While no program runs on the image and a page is connected, the panel loads\n"
    "the library on the image itself, so that scan keys and symbologies can be\n"
    "tried with no application; it gives the image up MS milliseconds after the\n"
    "last page closed (--idle, 5000 unless given), and at once when a program\n"
    "starts on the image. While a program runs, the panel acts on it through its\n"
    "control channel (keys and the view) and shows what it does.\n"
    "\n"
    "GET /api/state with the token's header answers the panel's state as JSON\n"
    "(curl -H 'X-Panel-Token: TOKEN' http://127.0.0.1:N/api/state). A client\n"
    "that takes more than a second to send its request's head is dropped. Stop\n"
    "the panel with Ctrl-C.\n",
    RunServe};

namespace {

// Appends 32 hex digits for 16 random bytes, so the caller passes an empty string. A byte 0xA7
// becomes "a7".
bool RandomToken(std::string* token) {
    unsigned char bytes[16];
    std::ifstream random("/dev/urandom", std::ios::binary);
    // A short read fails as well, so a token is never built from a partly filled buffer.
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return false;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        *token += kHex[b >> 4];
        *token += kHex[b & 15];
    }
    return true;
}

}  // namespace

static int RunServe(int argc, char** argv) {
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, {"--port", "--idle"}, {}, &args, &error)) return Fail("serve", error);
    if (args.positional.size() != 1)
        return Fail("serve", args.positional.empty() ? "expected DIR" : "too many arguments");
    long long port = 0;
    // The range is checked on the long long, before the value is narrowed to int for Bind. Port 0
    // passes and lets the system choose a free one.
    if (!ParseNumber(args.Get("--port", "0"), &port) || port < 0 || port > 65535)
        return Fail("serve", "--port: a port number 0..65535");
    long long idle = 0;
    if (!ParseNumber(args.Get("--idle", "5000"), &idle) || idle < 0 || idle > 3600000)
        return Fail("serve", "--idle: milliseconds 0..3600000");
    // The path is made absolute and its "." and ".." parts are resolved, so what is printed and
    // handed on does not depend on the current folder.
    const std::string dir = std::filesystem::absolute(args.positional[0]).lexically_normal().string();
    struct stat st {};
    // The presence of profile.ini is what marks a folder as a terminal image here.
    if (stat((dir + "/profile.ini").c_str(), &st) != 0)
        return Fail("serve", "no terminal image at " + dir + " (make one with vxterm new)", kExitFailed);
    std::string token;
    if (!RandomToken(&token)) return Fail("serve", "cannot read /dev/urandom", kExitFailed);
    std::string pictures = (std::filesystem::temp_directory_path() / "vxpanel-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, hence the writable pointer into the
    // string. Afterwards pictures holds the folder's real name.
    if (!mkdtemp(&pictures[0])) return Fail("serve", "cannot make a folder for pictures", kExitFailed);

    // The signals are taken by a thread of their own, so that the server
    // stops from an ordinary thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so this comes before any are
    // started. An unblocked SIGINT would end the process by default and leave the picture folder
    // behind, and sigwait needs the signals blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the browser has closed then fails with an error and does not kill
    // the process.
    signal(SIGPIPE, SIG_IGN);

    int code = kExitOk;
    {
        // The scope makes the server, host, watcher and feed go, in that order, before the picture
        // folder is removed. Each is declared after the objects it is given.
        panel::Feed feed;
        panel::Watcher watcher(dir, feed);
        panel::Host host(dir, pictures, feed, watcher, std::chrono::milliseconds(idle));
        panel::Server server(host, feed, token);
        // Bind answers the port really in use, which is what gets printed when 0 was asked for.
        const int bound = server.Bind(int(port), &error);
        if (bound < 0) {
            code = Fail("serve", error, kExitFailed);
        } else {
            watcher.Start();
            std::printf("panel for %s at http://127.0.0.1:%d/?token=%s\n", dir.c_str(), bound, token.c_str());
            // Output to a pipe or file is buffered, and a program waiting for the address would
            // otherwise not see it while Run blocks.
            std::fflush(stdout);
            std::thread stopper([&] {
                int signalNumber = 0;
                sigwait(&stopSignals, &signalNumber);
                server.Stop();
            });
            server.Run();
            // Run also ends when the listening socket fails: wake the stopper then.
            pthread_kill(stopper.native_handle(), SIGTERM);
            // The stopper refers to server and stopSignals by reference, so it has to finish
            // before this scope ends.
            stopper.join();
            std::printf("panel stopped\n");
        }
    }
    std::error_code ec;
    // The error_code overload does not throw, and a folder that cannot be removed leaves the exit
    // code unchanged.
    std::filesystem::remove_all(pictures, ec);
    return code;
}

}  // namespace vxterm
