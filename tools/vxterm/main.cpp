// vxterm: the terminal simulator. Creates and inspects terminal images and
// runs the library on them.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"
#include "verbs.h"

namespace vxterm {

bool WantsHelp(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
    return false;
}

int PrintHelp(const Verb& verb) {
    std::fputs(verb.help, stdout);
    if (verb.moreHelp) std::fputs(verb.moreHelp().c_str(), stdout);
    return kExitOk;
}

}  // namespace vxterm

namespace {

#ifdef _WIN32
// On Windows the simulator runs scenarios on an image made on the host and
// provisioned into the system (tests/windows/differential.py).
const vxterm::Verb* const kVerbs[] = {&vxterm::kRunVerb};
#else
const vxterm::Verb* const kVerbs[] = {&vxterm::kNewVerb, &vxterm::kInfoVerb, &vxterm::kDemoVerb,
                                      &vxterm::kRunVerb, &vxterm::kLabelVerb, &vxterm::kDecodeVerb,
                                      // the live terminal
                                      &vxterm::kPressVerb, &vxterm::kReleaseVerb, &vxterm::kTapVerb,
                                      &vxterm::kShowVerb, &vxterm::kViewVerb, &vxterm::kKeysVerb,
                                      &vxterm::kWatchVerb, &vxterm::kExecVerb, &vxterm::kImportVerb,
                                      &vxterm::kSnapshotVerb, &vxterm::kRestoreVerb,
                                      // the panel
                                      &vxterm::kServeVerb};
#endif

int Usage() {
    std::printf("usage: vxterm VERB [ARGS...]   (vxterm VERB --help for one verb)\n\n");
    for (const vxterm::Verb* verb : kVerbs) std::printf("  %-7s %s\n", verb->name, verb->summary);
    return vxterm::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // Lines go out as they are printed, into a pipe as onto a terminal, so
    // that whoever reads a scenario's output sees each step as it runs.
    // Windows's C runtime buffers a line-buffered stream fully: there the
    // stream is unbuffered.
#ifdef _WIN32
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // A reader that stops early (`vxterm keys IMG | grep -q ...`) must not
    // kill a verb that holds an image before it lets go of its lock and
    // removes its socket: a write into a closed pipe fails instead, and the
    // verb ends as it would have.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (argc < 2) {
        std::fprintf(stderr, "vxterm: missing verb (try vxterm --help)\n");
        return vxterm::kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") return Usage();
    for (const vxterm::Verb* verb : kVerbs) {
        if (name == verb->name) {
            if (vxterm::WantsHelp(argc - 2, argv + 2)) return vxterm::PrintHelp(*verb);
            return verb->run(argc - 2, argv + 2);
        }
    }
    std::fprintf(stderr, "vxterm: unknown verb '%s' (try vxterm --help)\n", name.c_str());
    return vxterm::kExitUsage;
}
