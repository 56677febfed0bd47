// vxterm new: makes a terminal image of the family, ready to run.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "open_report.h"
#include "platform/catalogue.h"
#include "platform/control.h"
#include "verbs.h"

namespace vxterm {

// Turns the command line into a vxsim::TerminalSetup, has vxsim::BuildTerminal write the image
// from it, merges an exported registry when one is given, and ends with a trial open whose outcome
// is only printed. RunNew settles the options and reads the registry file before the build, so a
// mistake there ends the run with DIR untouched. NewOptionsHelp takes its names from the platform
// catalogue and its default marks from a default-constructed setup, the same source RunNew falls
// back on for release, model and engine.
static int RunNew(int argc, char** argv);
static std::string NewOptionsHelp();

// A const object at namespace scope is normally local to its file. The extern declaration in
// verbs.h is what lets other files link to this one, so that include has to stay.
const Verb kNewVerb = {
    "new", "make a terminal image ready to run",
    "usage: vxterm new DIR [options]\n"
    "\n"
    "Makes a terminal image in DIR with every registry value and file the library\n"
    "needs to find its engine, then tries an open on a copy of it and says why\n"
    "when the library refuses or fails it. DIR must be missing, empty or (with\n"
    "--force) an image; a folder holding other files is refused and left as it was.\n"
    "\n",
    RunNew, NewOptionsHelp};

namespace {

// A name with " (default)" after it when it is the default.
std::string Marked(const std::string& name, const std::string& fallback) {
    // Case is ignored in the comparison only; the name is printed as spelled. With the fallback
    // "Nand", "NAND" becomes "NAND (default)".
    return name + (Lower(name) == Lower(fallback) ? " (default)" : "");
}

// The catalogue's names, one list line of help, folded below `indent`.
std::string Folded(const std::vector<std::string>& names, const std::string& tail, size_t first,
                   size_t indent) {
    std::string text, line;
    // Columns already taken on the current line before the list's text: `first` for the line the
    // caller began, `indent` for the lines made here. For --engine both are 19.
    size_t width = first;
    for (size_t i = 0; i < names.size(); ++i) {
        // The comma, or the tail after the last name, belongs to the item, so it counts towards
        // the width and is not split from its name.
        const std::string item = names[i] + (i + 1 < names.size() ? "," : tail);
        // The 1 is the space before the item. From column 19 with 60 characters on the line, an
        // item of 6 still fits (19 + 60 + 1 + 6 = 86) and one of 7 starts a new line. The check
        // for an empty line lets an item too long for any line stand alone instead of leaving a
        // blank line before it.
        if (!line.empty() && width + line.size() + 1 + item.size() > 86) {
            text += line + "\n" + std::string(indent, ' ');
            line.clear();
            width = indent;
        }
        line += (line.empty() ? "" : " ") + item;
    }
    // The loop adds a line to the text only when the next one starts, so the last is still pending
    // here. With no names at all the result is a bare newline, without the tail.
    return text + line + "\n";
}

}  // namespace

static std::string NewOptionsHelp() {
    const vxsim::TerminalSetup defaults;
    std::vector<std::string> releases, models, engines;
    // The known releases first, the unknown one last.
    for (const vxsim::Release& r : vxsim::kReleases)
        if (r.code != 0) releases.push_back(Marked(r.optionName, OsName(defaults.os)));
    releases.push_back(Marked(OsName(0), OsName(defaults.os)));
    // The models by their names, then the other identities that select one.
    std::vector<std::string> identities;
    for (const vxsim::TerminalModel& m : vxsim::kTerminalModels)
        if (m.code != 0) identities.push_back(m.name);
    // The search covers the list as it grows, so a text equal to a model's name, or repeated
    // within kIdentities, is shown once.
    for (const vxsim::Identity& i : vxsim::kIdentities)
        if (std::find(identities.begin(), identities.end(), i.text) == identities.end())
            identities.push_back(i.text);
    for (const std::string& i : identities) models.push_back(Marked(i, defaults.identity));
    for (const vxsim::EngineType& e : vxsim::kEngineTypes)
        engines.push_back(Marked(e.optionName, EngineName(defaults.engine)));
    engines.push_back("none");
    // Folded ends its text with a newline, so the option after each list starts on its own line
    // without one here.
    return "  --force          replace the image in DIR: profile.ini, registry.reg and logs/\n"
           "                   are written afresh; in root/ only Module.inf and the engine\n"
           "                   library are, the files you added stay\n"
           "  --os NAME        release: " +
           Folded(releases, "", 27, 19) +
           "  --model IDENT    identity string (\"Ident\\OrigName\"), e.g. " +
           Folded(models, "; 'none' for no identity", 62, 19) + "  --engine NAME    " +
           Folded(engines, "", 19, 19) +
           "  --detect HOW     module (the platform's Module.inf, default) or switch (the\n"
           "                   board's switch: registry values or the DIO1 driver)\n"
           "  --version A.B.C.D  the engine library's file version (default 1.0.0.30)\n"
           "  --place WHERE    platform (default), program (the program's folder) or nowhere\n"
           "  --storage NAME   the storage folder (default Nand)\n"
           "  --program PATH   the calling program's device path\n"
           "  --tray N         the tray program runs and ignores N close requests\n"
           "  --clock MODE     real (default) or virtual\n"
           "  --registry FILE  merge an exported registry (.reg) over the built one, as\n"
           "                   vxterm import does\n";
}

static int RunNew(int argc, char** argv) {
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv,
                   {"--os", "--model", "--engine", "--detect", "--version", "--place", "--storage",
                    "--program", "--tray", "--clock", "--registry"},
                   {"--force"}, &args, &error))
        return Fail("new", error);
    if (args.positional.size() != 1)
        return Fail("new", args.positional.empty() ? "missing DIR" : "too many arguments");

    vxsim::TerminalSetup setup;
    // The clock's default is fixed here and not taken from TerminalSetup, so "real" needs no
    // assignment further down.
    setup.profile.clock = vxsim::ClockMode::Real;
    const vxsim::TerminalSetup defaults;
    if (!ParseOs(args.Get("--os", OsName(defaults.os)), &setup.os))
        return Fail("new", "unknown release '" + args.Get("--os") + "' (" + OsNames() + ")");
    const std::string model = args.Get("--model", defaults.identity);
    // Only the exact word "none" gives an empty identity. Other text is passed on as typed,
    // without a check against the catalogue here.
    setup.identity = model == "none" ? "" : model;
    if (!ParseEngine(args.Get("--engine", EngineName(defaults.engine)), &setup.engine))
        return Fail("new", "unknown engine '" + args.Get("--engine") + "' (" + EngineNames() + ")");
    const std::string detect = args.Get("--detect", "module");
    if (detect == "module")
        setup.detection = vxsim::Detection::ModuleFile;
    else if (detect == "switch")
        setup.detection = vxsim::Detection::Switch;
    else
        return Fail("new", "unknown detection '" + detect + "' (module, switch)");
    // Without --version the setup keeps its own default. ParseVersion writes straight into the
    // setup, and a bad value returns before that setup is used.
    if (args.options.count("--version") && !ParseVersion(args.Get("--version"), setup.version))
        return Fail("new", "bad version '" + args.Get("--version") + "' (A.B.C.D)");
    const std::string place = args.Get("--place", "platform");
    if (place == "platform")
        setup.place = vxsim::LibraryPlace::PlatformFolder;
    else if (place == "program")
        setup.place = vxsim::LibraryPlace::ProgramFolder;
    else if (place == "nowhere")
        setup.place = vxsim::LibraryPlace::Nowhere;
    else
        return Fail("new", "unknown place '" + place + "' (platform, program, nowhere)");
    // Asking whether the option was given, not whether its value is empty, separates a missing
    // --storage, which keeps the default, from an empty one, which is refused.
    if (args.options.count("--storage")) {
        if (args.Get("--storage").empty()) return Fail("new", "empty storage folder");
        setup.storageFolder = vxsim::ToUtf16(args.Get("--storage"));
    }
    if (args.options.count("--program"))
        setup.profile.programPath = vxsim::ToUtf16(args.Get("--program"));
    if (args.options.count("--tray")) {
        long long n = 0;
        // The range is checked while the number is still a long long, so the cast to int below
        // cannot cut it. 0 is accepted: the tray program then runs and ignores no close request.
        if (!ParseNumber(args.Get("--tray"), &n) || n < 0 || n > 1000)
            return Fail("new", "bad tray count '" + args.Get("--tray") + "'");
        setup.profile.trayRunning = true;
        setup.profile.trayIgnoreClose = int(n);
    }
    const std::string clock = args.Get("--clock", "real");
    if (clock == "virtual")
        setup.profile.clock = vxsim::ClockMode::Virtual;
    else if (clock != "real")
        return Fail("new", "unknown clock '" + clock + "' (real, virtual)");

    // The registry file is read first: a missing one leaves the folder as it was.
    std::string registry;
    if (args.options.count("--registry") &&
        !ReadRegistryFile(args.Get("--registry"), &registry, &error))
        return Fail("new", error, kExitFailed);

    // RunNew does not look into DIR itself; BuildTerminal decides from this value whether an
    // existing image stops the build.
    const vxsim::ExistingImage existing =
        args.Has("--force") ? vxsim::ExistingImage::Replace : vxsim::ExistingImage::Refuse;
    if (!vxsim::BuildTerminal(args.positional[0], setup, &error, existing)) {
        // The hint hangs on the wording of BuildTerminal's message: reword that and the hint about
        // --force silently disappears. The second hint is added to any other failure when the
        // release is unknown (0) and an engine other than -1 was chosen.
        if (!args.Has("--force") &&
            error.find("already holds a terminal image") != std::string::npos)
            error += " (--force replaces it)";
        else if (setup.os == 0 && setup.engine != -1)
            error +=
                ": give --engine none (an unknown release detects no engine, by Module.inf "
                "or by the board's switch), or a known release with --os wce5|wce6|wm65";
        return Fail("new", error, kExitFailed);
    }
    // The merge comes after the build because it needs the new image's registry. If it fails, the
    // image stays in DIR, the message says so, and the merge's own status is returned.
    if (args.options.count("--registry")) {
        const int status =
            ImportRegistry("new", args.positional[0], args.Get("--registry"), registry);
        if (status != kExitOk) {
            std::fprintf(stderr, "vxterm new: the image in %s was made without it\n",
                         args.positional[0].c_str());
            return status;
        }
    }
    std::printf("terminal %s: %s, %s, engine %s by %s, library %d.%d.%d.%d %s\n",
                args.positional[0].c_str(), OsName(setup.os).c_str(),
                setup.identity.empty() ? "no identity" : setup.identity.c_str(),
                EngineName(setup.engine).c_str(),
                detect == "module" ? "Module.inf" : "the board's switch", setup.version[0],
                setup.version[1], setup.version[2], setup.version[3],
                place == "nowhere"   ? "in no folder (nowhere the library looks)"
                : place == "program" ? "in the program's folder"
                                     : "in the platform folder");
    // A trial open on a copy tells at once when the library refuses what was built.
    std::vector<std::string> why;
    // 1 means the library opened and prints nothing; 0 means no trial took place, with the reason
    // in `error`. Other values are the library's result: -13 is worded as a refusal, the rest as
    // failures, with the reasons listed below.
    const int32_t opened = ProbeOpen(args.positional[0], &why, &error);
    if (opened == 0) {
        std::printf("no trial open: %s\n", error.c_str());
    } else if (opened != 1) {
        std::printf("note: the library %s an open on this terminal (%d):\n",
                    opened == -13 ? "refuses" : "fails", opened);
        for (const std::string& line : why) std::printf("  %s\n", line.c_str());
    }
    // The trial open does not affect the exit code: the image has been made, even if the library
    // will not open on it.
    return kExitOk;
}

}  // namespace vxterm
