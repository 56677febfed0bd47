// vxterm snapshot and restore: an image's profile, registry and device files
// kept under a name and brought back.
#include <sys/stat.h>

#include <cstdio>

#include "cli.h"
#include "image_snapshot.h"
#include "verbs.h"

namespace vxterm {

// Checks the arguments of the snapshot and restore verbs, hands the copying to TakeSnapshot and
// RestoreSnapshot, and turns their outcome into a message and an exit code. RunSnapshot has two
// forms, chosen by the number of arguments: DIR alone lists the snapshots, DIR with NAME takes
// one.
static int RunSnapshot(int argc, char** argv);
static int RunRestore(int argc, char** argv);

// No moreHelp is given here, so it stays null by the default in Verb and this text is the whole
// help.
const Verb kSnapshotVerb = {
    "snapshot", "keep an image's profile, registry and files under a name",
    "usage: vxterm snapshot DIR NAME [--replace]\n"
    "       vxterm snapshot DIR\n"
    "\n"
    "Keeps DIR's profile.ini, registry.reg and root/ (not its logs) as the\n"
    "snapshot NAME, in DIR/snapshots/NAME; --replace replaces a snapshot of that\n"
    "name. Without NAME, lists the image's snapshots. Refused while a program\n"
    "runs on DIR (a panel takes and restores snapshots from its page); holds the\n"
    "image as a program does while it copies. NAME: 1..64 letters, digits, '.',\n"
    "'_' or '-'.\n",
    RunSnapshot};

const Verb kRestoreVerb = {
    "restore", "bring an image's snapshot back",
    "usage: vxterm restore DIR NAME\n"
    "\n"
    "Puts the snapshot NAME's profile.ini, registry.reg and root/ in place of\n"
    "DIR's own, exactly as they were kept: files added to root/ since are gone.\n"
    "The logs stay. Refused while a program runs on DIR.\n",
    RunRestore};

static int RunSnapshot(int argc, char** argv) {
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, {}, {"--replace"}, &args, &error)) return Fail("snapshot", error);
    if (args.positional.empty() || args.positional.size() > 2)
        return Fail("snapshot", args.positional.empty() ? "missing DIR" : "too many arguments");
    const std::string& dir = args.positional[0];
    if (args.positional.size() == 1) {
        // Listing replaces nothing, so the flag without a NAME is refused as a forgotten argument
        // instead of being ignored.
        if (args.Has("--replace")) return Fail("snapshot", "--replace needs a NAME");
        struct stat st {};
        // Without this test a mistyped DIR could be reported as an image that merely has no
        // snapshot.
        if (stat((dir + "/profile.ini").c_str(), &st) != 0)
            return Fail("snapshot", dir + " is not a terminal image (no profile.ini)", kExitFailed);
        const std::vector<std::string> names = Snapshots(dir);
        if (names.empty()) std::printf("%s has no snapshot\n", dir.c_str());
        for (const std::string& name : names) std::printf("%s\n", name.c_str());
        return kExitOk;
    }
    // The name becomes a folder under DIR/snapshots. By the rule in the message it can hold no '/'
    // and cannot be "..", so it stays below that folder.
    if (!ValidSnapshotName(args.positional[1]))
        return Fail(
            "snapshot",
            "a snapshot's name is 1..64 letters, digits, '.', '_' or '-', not starting with '.'");
    // The message promises that a failure keeps nothing, so TakeSnapshot must not leave a partial
    // snapshot behind when it returns false.
    if (!TakeSnapshot(dir, args.positional[1], args.Has("--replace"), &error))
        return Fail("snapshot", error + "; nothing was kept", kExitFailed);
    std::printf("snapshot %s of %s: profile.ini, registry.reg, root/\n", args.positional[1].c_str(),
                dir.c_str());
    return kExitOk;
}

static int RunRestore(int argc, char** argv) {
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, {}, {}, &args, &error)) return Fail("restore", error);
    // Unlike snapshot, restore has no listing form: DIR alone is an error and gets the usage line.
    if (args.positional.size() != 2)
        return Fail("restore", args.positional.size() < 2 ? "usage: vxterm restore DIR NAME"
                                                          : "too many arguments");
    // As with taking a snapshot, the wording relies on the call: false has to mean that DIR is
    // still as it was.
    if (!RestoreSnapshot(args.positional[0], args.positional[1], &error))
        return Fail("restore", error + "; nothing was changed", kExitFailed);
    std::printf("restored snapshot %s of %s\n", args.positional[1].c_str(),
                args.positional[0].c_str());
    return kExitOk;
}

}  // namespace vxterm
