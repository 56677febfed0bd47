// vxterm run: a scenario on an image, one step a line, each step's result
// printed; a failing step names its line and why.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "cli.h"
#include "platform/control.h"
#ifndef _WIN32
#include "relay_view.h"
#endif
#include "scenario_steps.h"
#include "session.h"
#include "verbs.h"

namespace vxterm {

namespace {

int RunScenario(int argc, char** argv);

// The steps, from their table, then the options.
std::string StepsAndOptionsHelp() {
    return "\nSteps (in any case):\n" + ScenarioStepsHelp() +
           "\n"
           "  --trace        show the library's debug console below each step\n"
           "  --relay        show below each step the platform calls the library and the\n"
           "                 engine libraries made (also in DIR/logs/relay.log)\n"
           "  --relay=all    the same with the calls of vxterm itself\n";
}

}  // namespace

const Verb kRunVerb = {
    "run", "run a scenario script on an image",
    "usage: vxterm run DIR SCRIPT [--trace] [--relay | --relay=all]\n"
    "\n"
    "Checks the whole SCRIPT first, one step a line ('#' starts a comment): a\n"
    "mistake on any line stops the run before the image is touched. Then starts\n"
    "the image in DIR, loads the library and runs the steps. Each step prints its\n"
    "result; the first step that fails stops the run with its line number and why\n"
    "(exit 1).\n",
    RunScenario, StepsAndOptionsHelp};

namespace {

int RunScenario(int argc, char** argv) {
    Args args;
    std::string error;
#ifdef _WIN32
    if (!ParseArgs(argc, argv, {}, {"--trace"}, &args, &error)) return Fail("run", error);
#else
    if (!ParseArgs(argc, argv, {}, {"--trace", kRelayFlag, kRelayAllFlag}, &args, &error))
        return Fail("run", error);
    const vxsim::RelayMode relay = RelayOption(args);
#endif
    if (args.positional.size() != 2)
        return Fail("run",
                    args.positional.size() < 2 ? "expected DIR and SCRIPT" : "too many arguments");
    const std::string scriptPath = args.positional[1];
    std::ifstream script(scriptPath);
    if (!script) return Fail("run", "cannot read " + scriptPath);
    struct stat st {};
    if (stat(scriptPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fail("run", scriptPath + " is not a file");
    const size_t slash = scriptPath.rfind('/');
    const std::string scriptDir = slash == std::string::npos ? "." : scriptPath.substr(0, slash);
    Session session;
    ScenarioContext context{session, scriptDir};
    auto failed = [&](int number, const std::string& why) {
        std::fflush(stdout);  // the steps before it come first
        std::fprintf(stderr, "%s:%d: %s\n", scriptPath.c_str(), number, why.c_str());
        return kExitFailed;
    };
    // The whole script is checked before the image is started: a mistake on a
    // late line must not leave the image changed by the lines before it.
    std::vector<ScenarioLine> lines;
    std::string text;
    for (int number = 1; std::getline(script, text); ++number) {
        ScenarioLine line;
        std::string why;
        line.number = number;
        if (!CheckScenarioLine(text, context, &line, &why)) return failed(number, why);
        if (line.step) lines.push_back(std::move(line));
    }

    if (!session.Start(args.positional[0], &error)) return Fail("run", error, kExitFailed);
#ifndef _WIN32
    // On before the load: the library's own start is shown with the first step.
    if (relay != vxsim::RelayMode::Off) vxsim::SetRelay(relay);
#endif
    if (!session.Load(args.Has("--trace"), &error)) return Fail("run", error, kExitFailed);
    for (const ScenarioLine& line : lines) {
        std::string result, why;
        const bool ok = RunScenarioLine(context, line, &result, &why);
        // Each step's line, then what the library's console said during it.
        if (ok) std::printf("%d: %s -> %s\n", line.number, line.step->name, result.c_str());
        if (args.Has("--trace"))
            for (const std::string& c : session.NewConsoleLines())
                std::printf("    | %s\n", c.c_str());
#ifndef _WIN32
        if (relay != vxsim::RelayMode::Off)
            for (const std::string& r : TakeRelayLines()) std::printf("    > %s\n", r.c_str());
#endif
        if (!ok) return failed(line.number, why);
    }
    return kExitOk;
}

}  // namespace

}  // namespace vxterm
