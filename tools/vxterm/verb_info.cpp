// vxterm info: what the library detects on an image, and whether it opens.
#include <cstdio>

#include "cli.h"
#include "open_report.h"
#include "platform/control.h"
#include "session.h"
#include "verbs.h"

namespace vxterm {

// Starts an image, loads the library on it, prints the release, model and engine it detects, then
// tries to open the scanner and prints the outcome. The console is read in stages, so the lines
// from loading, from detection and from opening stay apart; ExplainOpen gets the first and the
// last group. A failed open is a finding, not an error of the command: the exit status is still
// kExitOk.
static int RunInfo(int argc, char** argv);

const Verb kInfoVerb = {
    "info", "show what the library detects on an image and whether it opens",
    "usage: vxterm info DIR\n"
    "\n"
    "Starts the image in DIR, loads the library's diagnostic twin and shows the\n"
    "release, model and engine it detects, then opens and closes the scanner and\n"
    "shows the support report the library printed. A refused or failed open is\n"
    "explained from what the library reported: the engine library file it looked\n"
    "for and where, whether it loaded, its file version, and the support check's\n"
    "verdict on the engine and release.\n",
    RunInfo};

namespace {

// Picks out lines ending in "] entry" or "] exit", such as "[X] entry", which RunInfo leaves out
// of the report. The length is compared first because the subtraction would wrap around on a
// shorter line.
bool IsTraceLine(const std::string& line) {
    auto ends = [&](const char* s) {
        const std::string t = s;
        return line.size() >= t.size() && line.compare(line.size() - t.size(), t.size(), t) == 0;
    };
    return ends("] entry") || ends("] exit");
}

}  // namespace

static int RunInfo(int argc, char** argv) {
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, {}, {}, &args, &error)) return Fail("info", error);
    if (args.positional.size() != 1)
        return Fail("info", args.positional.empty() ? "missing DIR" : "too many arguments");

    Session session;
    if (!session.Start(args.positional[0], &error)) return Fail("info", error, kExitFailed);
    if (!session.Load(true, &error)) return Fail("info", error, kExitFailed);
    const std::vector<std::string> loadLines = session.NewConsoleLines();
    // These start values are what gets printed if a call leaves its output untouched.
    int32_t os = 0, model = 0, engine = -1;
    session.x().VXBarcodeGetOSVersion(&os);
    session.x().VXBarcodeGetPDAModel(&model);
    session.x().VXBarcodeGetBarcodeModuleType(&engine);
    std::printf("release  %s (%d)\nmodel    %s (%d)\nengine   %s (%d)\n", OsName(os).c_str(), os,
                ModelName(model).c_str(), model, EngineName(engine).c_str(), engine);

    // Throws away what the detection calls printed, so that the report starts with the open.
    session.NewConsoleLines();
    const int32_t opened = session.x().VXBarcodeOpen();
    // Only an open that succeeded is closed. The console is read after this, so lines printed by
    // the close land in the report too.
    if (opened == 1) session.x().VXBarcodeClose();
    std::printf("report:\n");
    const std::vector<std::string> openLines = session.NewConsoleLines();
    for (const std::string& line : openLines)
        if (!IsTraceLine(line)) std::printf("  %s\n", line.c_str());
    if (opened == 1)
        std::printf("open     supported (opened and closed)\n");
    else if (opened == -13)
        std::printf("open     not supported (-13)\n");
    else
        std::printf("open     failed (%d)\n", opened);
    const std::vector<std::string> why = ExplainOpen(opened, loadLines, openLines);
    if (!why.empty()) std::printf("why:\n");
    for (const std::string& line : why) std::printf("  %s\n", line.c_str());
    return kExitOk;
}

}  // namespace vxterm
