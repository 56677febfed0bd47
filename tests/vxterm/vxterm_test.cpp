// vxterm as a user runs it: every verb's help, one-line errors for bad
// arguments, new then info for every engine on every release, scenarios and
// the demo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/catalogue.h"
#include "vx_test.h"

namespace {

// The code starts at -1, so a result nobody filled in fails a check for 0 as well as one for 1.
struct Output {
    int code = -1;
    std::string out, err;
};

// Runs vxterm with the arguments (a shell word list) and collects both streams.
Output Vxterm(const std::string& args, const std::string& dir) {
    Output o;
    // RunCommand hands back a single stream, so the shell sends the errors to a file in dir, which
    // must exist. Each call overwrites that file, so the errors are read back before the next run.
    const std::string errPath = dir + "/stderr.txt";
    // The line goes through a shell, which splits it into words: a quoted "picture text" arrives
    // as one argument, and a path with a space in it would arrive as two. The redirection comes
    // last and so covers the whole command, for exec also what the program it starts writes to
    // stderr.
    o.code = vxtest::RunCommand(std::string(VXTERM_PATH) + " " + args + " 2>" + errPath, &o.out);
    o.err = vxtest::ReadHostFile(errPath);
    return o;
}

// Runs vxterm with both streams into one pipe, as a user piping it sees them.
std::string Piped(const std::string& args) {
    std::string out;
    // The exit code is dropped, as the callers look only at the order of the text. With 2>&1 both
    // streams share one pipe, so a line held back in a buffer shows up after an error that was
    // written later.
    vxtest::RunCommand(std::string(VXTERM_PATH) + " " + args + " 2>&1", &out);
    return out;
}

// Counts line ends, not lines: "a\nb" gives 1 and "a" gives 0. A check for 1 therefore also
// demands that the error line is ended.
size_t Lines(const std::string& text) {
    size_t count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

TEST(Vxterm, EveryVerbHasHelp) {
    vxtest::TempDir dir("vxterm");
    for (const char* verb :
         {"new", "info", "demo", "run", "label", "decode", "show", "view", "snapshot", "restore"}) {
        SCOPED_TRACE(verb);
        Output o = Vxterm(std::string(verb) + " --help", dir.path());
        EXPECT_EQ(o.code, 0);
        // rfind with position 0 can match only at the very start, so comparing it with 0 means
        // "begins with". The other checks in these tests that compare rfind with 0 work the same
        // way.
        EXPECT_EQ(o.out.rfind(std::string("usage: vxterm ") + verb, 0), 0u) << o.out;
    }
    Output all = Vxterm("--help", dir.path());
    EXPECT_EQ(all.code, 0);
    EXPECT_NE(all.out.find("label"), std::string::npos);
}

TEST(Vxterm, BadArgumentsGiveOneLineAndNonZeroExit) {
    vxtest::TempDir dir("vxterm");
    const std::string d = dir.path() + "/img";
    // IMG and OUT.png stand for paths in the test's own folder and are filled in below. An empty
    // string runs vxterm with no arguments at all.
    const char* const cases[] = {
        "",
        "bogus",
        "new",
        "new A B",
        "new IMG --os foo",
        "new IMG --engine SE9999",
        "new IMG --detect guess",
        "new IMG --version 1.2.3",
        "new IMG --place attic",
        "new IMG --tray many",
        "new IMG --clock slow",
        "new IMG --colour red",
        "new IMG --os",
        "info",
        "info /nonexistent/image",
        "run IMG",
        "run IMG /nonexistent/script",
        "label",
        "label OUT.png QR",
        "label OUT.png MAXICODE x",
        "label OUT.png EAN13 letters",
        "import",
        "import IMG",
        "import IMG /nonexistent/device.reg",
        "snapshot IMG",
        "new IMG --registry /nonexistent/device.reg",
        "new IMG --registry .",
        "demo A B",
        "demo --fast",
    };
    for (const char* c : cases) {
        std::string args = c;
        // The search begins again from the start after each replacement, so the loop ends only
        // because the path put in holds no "IMG" itself; its last part is img in small letters,
        // and find tells the two apart.
        for (size_t at; (at = args.find("IMG")) != std::string::npos;) args.replace(at, 3, d);
        for (size_t at; (at = args.find("OUT.png")) != std::string::npos;)
            args.replace(at, 7, dir.path() + "/out.png");
        SCOPED_TRACE(args);
        Output o = Vxterm(args, dir.path());
        // Any code but 0 will do here, since a usage mistake and a refusal at work may end with
        // different codes; the snapshot test below expects 2 for the one and 1 for the other.
        EXPECT_NE(o.code, 0);
        EXPECT_EQ(o.err.rfind("vxterm", 0), 0u) << o.err;
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
    }
    struct stat st {};
    // All cases share this one path and none of them may create it, so a single look after the
    // loop covers every refused new. It also means that the import, run and snapshot cases work on
    // an image that does not exist.
    EXPECT_NE(0, stat(d.c_str(), &st)) << "a refused vxterm new made " << d;
}

// What vxterm info reports matches what vxterm new was asked for, for every
// engine on every release.
TEST(Vxterm, InfoAgreesWithNewForEveryEngineOnEveryRelease) {
    vxtest::TempDir dir("vxterm");
    for (const vxsim::Release& release : vxsim::kReleases) {
        if (release.code == 0) continue;  // an unknown release never names an engine
        const std::string os = release.optionName;
        for (const vxsim::EngineType& type : vxsim::kEngineTypes) {
            const std::string engine = type.optionName;
            SCOPED_TRACE(std::string(os) + " " + engine);
            // Each pair gets a folder of its own, because new refuses a folder that already holds
            // an image unless --force is given.
            const std::string img = dir.path() + "/" + os + "-" + engine;
            Output made = Vxterm(
                "new " + img + " --clock virtual --os " + os + " --engine " + engine, dir.path());
            ASSERT_EQ(made.code, 0) << made.err;
            Output info = Vxterm("info " + img, dir.path());
            ASSERT_EQ(info.code, 0) << info.err;
            EXPECT_NE(info.out.find(std::string("release  ") + os), std::string::npos) << info.out;
            EXPECT_NE(info.out.find("model    VX5"), std::string::npos) << info.out;
            // The space after the name ends the match, so an engine whose name merely begins with
            // the one asked for does not pass.
            EXPECT_NE(info.out.find(std::string("engine   ") + engine + " "), std::string::npos)
                << info.out;
            // Only the presence of the line is checked, not its verdict: some pairs of engine and
            // release are refused, and how those are explained has its own test.
            EXPECT_NE(info.out.find("open     "), std::string::npos);
        }
    }
}

// Two ends of the report are covered: an image built with the defaults, which has an SE4500 and
// can be opened, and one with neither a known release nor an engine, whose open is refused with
// -13.
TEST(Vxterm, InfoShowsTheSupportReport) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img";
    ASSERT_EQ(Vxterm("new " + img + " --clock virtual", dir.path()).code, 0);
    Output info = Vxterm("info " + img, dir.path());
    EXPECT_NE(info.out.find("BARCODE\t[SE4500]"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("open     supported"), std::string::npos) << info.out;

    const std::string unknown = dir.path() + "/unknown";
    // The engine has to be given here, since new cannot detect one on an unknown release and would
    // exit with 1.
    ASSERT_EQ(
        Vxterm("new " + unknown + " --clock virtual --os unknown --engine none", dir.path()).code,
        0);
    info = Vxterm("info " + unknown, dir.path());
    EXPECT_NE(info.out.find("open     not supported (-13)"), std::string::npos) << info.out;
}

// A refused or failed open is explained from the library's own reports, by
// vxterm info and at once by vxterm new (whose trial open leaves the image as
// built).
TEST(Vxterm, ARefusedOpenIsExplained) {
    vxtest::TempDir dir("vxterm");
    // Each case holds the options for new, the verdict info must print and the reasons that must
    // follow it. The three differ in where the open stops: no library for the engine at all, a
    // library that loads but whose file version is refused for the release, and a combination that
    // is supported but whose library file is absent, so the open itself answers -1.
    const struct {
        const char* options;
        const char* open;
        std::vector<std::string> why;
    } cases[] = {
        {"--os unknown --engine none",
         "not supported (-13)",
         {"engine library: none for this engine; the library looked in the folder \\",
          "support check: no engine known, an unknown release: this combination with this "
          "library file is not supported"}},
        {"--os wce5 --engine IT5X00 --version 1.0.0.20",
         "not supported (-13)",
         {"engine library: \\Nand\\QZApp\\QZ_Barcode2D.dll (looked for in \\Nand\\QZApp\\), "
          "loaded (root/Nand/QZApp/QZ_Barcode2D.dll in the image)",
          "file version: 1.0.0.20 (from the file's version block)",
          "support check: engine IT5x00, release WCE 5.0: this combination with this library "
          "file is not supported"}},
        {"--place nowhere",
         "failed (-1)",
         {"engine library: \\Nand\\QZApp\\QZ_Barcode2D_SE4500.dll (looked for in "
          "\\Nand\\QZApp\\), not loaded: no such file in the image",
          "support check: engine SE4500, release WCE 6.0: supported",
          "engine open: the engine library's open answered -1"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // The counter gives each case a new folder, so no image or log of an earlier case is in
        // the way.
        const std::string img = dir.path() + "/img" + std::to_string(n++);
        Output made = Vxterm("new " + img + " --clock virtual " + c.options, dir.path());
        ASSERT_EQ(made.code, 0) << made.err;
        // The log is read before info runs, so the check for an empty one further down speaks of
        // new alone.
        const std::string log = vxtest::ReadHostFile(img + "/logs/console.log");
        Output info = Vxterm("info " + img, dir.path());
        ASSERT_EQ(info.code, 0) << info.err;
        // The verdict, the end of its line and "why:" are searched as one piece, so the reasons
        // must come directly below the verdict and nothing may be added to it.
        EXPECT_NE(info.out.find(std::string("open     ") + c.open + "\nwhy:\n"), std::string::npos)
            << info.out;
        // The line ends and the two spaces around each reason make it match as a whole line, and
        // the same wording must appear in what new printed and in what info printed.
        for (const std::string& line : c.why) {
            EXPECT_NE(info.out.find("\n  " + line + "\n"), std::string::npos) << info.out;
            EXPECT_NE(made.out.find("\n  " + line + "\n"), std::string::npos) << made.out;
        }
        EXPECT_EQ(log, "");  // the trial open ran on a copy
    }
    // The opposite case: an image that opens gets no note from new and no reasons from info.
    Output fine = Vxterm("new " + dir.path() + "/fine --clock virtual", dir.path());
    EXPECT_EQ(fine.out.find("note:"), std::string::npos) << fine.out;
    EXPECT_EQ(Vxterm("info " + dir.path() + "/fine", dir.path()).out.find("why:"),
              std::string::npos);
}

// The order matters. The scan key is set before key 0xD0 is pressed, and both labels are in view
// for both presses. The first press yields the EAN13 and the QR read; then QR is disabled, so the
// second yields the EAN13 alone and expect-no-read finds nothing left over. The key is released
// between the presses, and the last registry step runs after close.
const char kFlow[] =
    "# the whole flow\n"
    "open\n"
    "callback typed\n"
    "scankey vx3 1 0 0 0\n"
    "keyoption vx3 0 936 1\n"
    "view EAN13 5901234123457\n"
    "view QR hello\n"
    "press 0xD0\n"
    "pump 200\n"
    "registry VOXA\\QZ_BarcodeAPI\n"
    "expect-read EAN13 5901234123457\n"
    "expect-read QR hello\n"
    "release 0xD0\n"
    "disable QR\n"
    "symbology QR\n"
    "press 0xD0\n"
    "pump 200\n"
    "expect-read EAN13 5901234123457\n"
    "expect-no-read\n"
    "release 0xD0\n"
    "get-scankey vx3\n"
    "close\n"
    "registry Quazenport\\HotKey\n";

TEST(Vxterm, ScenarioOfTheWholeFlow) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img";
    ASSERT_EQ(Vxterm("new " + img + " --clock virtual", dir.path()).code, 0);
    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/flow.txt", kFlow));
    Output o = Vxterm("run " + img + " " + dir.path() + "/flow.txt", dir.path());
    ASSERT_EQ(o.code, 0) << o.out << o.err;
    // 936 from the keyoption step, shown in hexadecimal: 3 * 256 + 168 = 0x3A8.
    EXPECT_NE(o.out.find("\"CodePage\" = dword 0x3A8"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("QR off"), std::string::npos);
    // The four numbers given to the scankey step near the start, as get-scankey reads them back
    // near the end.
    EXPECT_NE(o.out.find("flags 1 0 0 0"), std::string::npos);
    EXPECT_NE(o.out.find("\"Action\" = \"SCAN\""), std::string::npos);

    // A step may expect another result than 1; the image's identity is shown.
    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/more.txt",
                                      "identity\nscanner off\nexpect -1 scan-start\n"));
    o = Vxterm("run " + img + " " + dir.path() + "/more.txt", dir.path());
    EXPECT_NE(o.out.find("1: identity -> os 2, model 2, engine 3"), std::string::npos) << o.out;
    // The number before a step's name is its line in the script. The step answered -1 as it was
    // told to, so the output shows it like any other step.
    EXPECT_NE(o.out.find("3: expect -> VXBarcodeScanStart() = -1"), std::string::npos)
        << o.out << o.err;
}

TEST(Vxterm, AFailingStepNamesItsLine) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img";
    ASSERT_EQ(Vxterm("new " + img + " --clock virtual", dir.path()).code, 0);
    const struct {
        std::string script;
        std::string error;
    } cases[] = {
        {"open\nexpect-read - anything\n", ":2: no read arrived"},
        {"open\n\n# nothing\nfly away\n", ":4: unknown step 'fly'"},
        {"press 0xZZ\n", ":1: bad key '0xZZ'"},
        {"expect 2 open\n", ":1: VXBarcodeOpen() = 1"},
        {"expect -13\n", ":1: expected RESULT STEP"},
        {"view NOSUCH text\n", ":1: unknown symbology 'NOSUCH'"},
        {"image missing.png\n", ":1: unreadable picture " + dir.path() + "/missing.png: no such"},
        {"image bad.png\n",
         ":1: unreadable picture " + dir.path() + "/bad.png: not a readable PNG"},
        {"image half.png\n", ":1: unreadable picture " + dir.path() + "/half.png: corrupt PNG"},
        {"image folder.png\n", ":1: unreadable picture " + dir.path() + "/folder.png: a folder"},
        {"fail RegFlyW 5\n", ":1: unknown call 'RegFlyW'"},
        {"fail ReadFile lots\n", ":1: expected CALL ERROR (ERROR a number)"},
    };
    // The picture cases each need a different kind of broken file. This one is no PNG at all;
    // half.png below is the first half of a real label, so it begins as a PNG and breaks off;
    // folder.png becomes a folder because a file is written inside it. No file is made for
    // missing.png.
    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/bad.png", "not a picture"));
    ASSERT_EQ(Vxterm("label " + dir.path() + "/whole.png QR whole", dir.path()).code, 0);
    const std::string whole = vxtest::ReadHostFile(dir.path() + "/whole.png");
    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/half.png", whole.substr(0, whole.size() / 2)));
    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/folder.png/x", ""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The script is overwritten for each case. All cases run on the same image, so none may
        // rely on it being new.
        ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/s.txt", c.script));
        Output o = Vxterm("run " + img + " " + dir.path() + "/s.txt", dir.path());
        EXPECT_EQ(o.code, 1);
        EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
    }
}

// run --relay shows below each step the platform calls it led to (the
// library's; with --relay=all vxterm's too, under the program's name), a
// fail step makes the next such call fail, and the image's profile stays as
// it was; exec --relay has the program record them and reports them.
TEST(Vxterm, RelayShowsEachStepsPlatformCalls) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img";
    ASSERT_EQ(Vxterm("new " + img + " --clock virtual", dir.path()).code, 0);
    // Kept to compare with after the run: a failure asked for by a fail step belongs to that run
    // and must not find its way into the image's profile.
    const std::string profile = vxtest::ReadHostFile(img + "/profile.ini");
    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/s.txt",
                                      "open\nfail RegSetValueExW 5\nscankey vx3 1 0 0 0\n"));
    Output o = Vxterm("run " + img + " " + dir.path() + "/s.txt --relay", dir.path());
    // The run still ends with 0 although one registry write was made to fail, so that failure does
    // not stop the script at the scankey step.
    ASSERT_EQ(o.code, 0) << o.out << o.err;
    const size_t open = o.out.find("1: open -> VXBarcodeOpen() = 1\n    > #");
    const size_t pause = o.out.find(" VX_BarcodeWrapper.dll Sleep(500) = void err=0\n");
    // The search starts at the Sleep found above, so an earlier polled line cannot be taken for
    // the one that follows the pause.
    const size_t polls = o.out.find(" VX_BarcodeWrapper.dll polled ", pause);
    const size_t fail = o.out.find("2: fail -> the next RegSetValueExW fails with 5\n3: scankey");
    const size_t failed = o.out.find(
        "RegSetValueExW(HKLM\\Quazenport\\HotKey\\0xD0, \"Flag\", 0, "
        "REG_DWORD, ");
    // These checks prove order and presence together. A text that is missing gives npos, the
    // largest size_t, so nothing can be greater than it. Since pause is less than polls and polls
    // is not npos, pause was found as well; the same holds for fail, which is less than failed.
    EXPECT_NE(open, std::string::npos) << o.out;
    EXPECT_LT(open, pause);
    EXPECT_LT(pause, polls);
    EXPECT_NE(polls, std::string::npos);
    EXPECT_LT(polls, fail);
    EXPECT_LT(fail, failed);
    EXPECT_NE(failed, std::string::npos) << o.out;
    // The argument between REG_DWORD and the size is a value the test cannot know, so the line is
    // cut out and only its end is compared: size 4, the size of a DWORD, and result 5, the number
    // given to the fail step.
    const std::string failedLine = o.out.substr(failed, o.out.find('\n', failed) - failed);
    EXPECT_NE(failedLine.find(", 4) = 5 err="), std::string::npos) << failedLine;
    EXPECT_NE(vxtest::ReadHostFile(img + "/logs/relay.log").find(" Sleep(500) = void err=0\n"),
              std::string::npos);
    EXPECT_EQ(vxtest::ReadHostFile(img + "/profile.ini"), profile);

    // This script makes vxterm itself read the registry, so its call can be seen only with
    // --relay=all. The run after it, without the option, must show no call lines at all.
    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/r.txt", "registry Ident\n"));
    o = Vxterm("run " + img + " " + dir.path() + "/r.txt --relay=all", dir.path());
    EXPECT_NE(o.out.find(" demo.exe RegOpenKeyExW(HKLM, \"Ident\""), std::string::npos) << o.out;
    o = Vxterm("run " + img + " " + dir.path() + "/r.txt", dir.path());
    EXPECT_EQ(o.out.find("    > #"), std::string::npos) << o.out;

    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/o.txt", "open\n"));
    // vxterm serves as the program that exec starts; the words after -- are that program's own
    // command line. The report is looked for in stderr, apart from what the program prints to
    // stdout.
    o = Vxterm(
        "exec " + img + " --relay -- " + VXTERM_PATH + " run " + img + " " + dir.path() + "/o.txt",
        dir.path());
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("\n  platform calls   "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(" VX_BarcodeWrapper.dll Sleep(500) = void err=0\n"), std::string::npos)
        << o.err;
    o = Vxterm("exec " + img + " -- " + VXTERM_PATH + " run " + img + " " + dir.path() + "/o.txt",
               dir.path());
    EXPECT_EQ(o.err.find("platform calls"), std::string::npos) << o.err;
}

// vxterm new never loses a file: a folder holding other files is refused as
// it is, an image only with --force, which keeps what the user added to root/.
TEST(Vxterm, NewRefusesAFolderOfOtherFilesAndReplacesAnImageOnlyWithForce) {
    vxtest::TempDir dir("vxterm");
    const std::string mine = dir.path() + "/mine";
    // The folder resembles an image in part: logs/, root/ and registry.reg are names an image uses
    // too, but there is no profile.ini. Each file gets its own content, so that a lost or
    // rewritten one shows below.
    ASSERT_TRUE(vxtest::WriteHostFile(mine + "/logs/a.log", "a"));
    ASSERT_TRUE(vxtest::WriteHostFile(mine + "/root/b.txt", "b"));
    ASSERT_TRUE(vxtest::WriteHostFile(mine + "/registry.reg", "c"));
    // --force must make no difference here: it allows an image to be replaced, not a folder of
    // something else.
    for (const char* force : {"", " --force"}) {
        Output o = Vxterm("new " + mine + force, dir.path());
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        EXPECT_NE(o.err.find("is not a terminal image"), std::string::npos) << o.err;
    }
    EXPECT_EQ(vxtest::ReadHostFile(mine + "/logs/a.log"), "a");
    EXPECT_EQ(vxtest::ReadHostFile(mine + "/root/b.txt"), "b");
    EXPECT_EQ(vxtest::ReadHostFile(mine + "/registry.reg"), "c");
    EXPECT_FALSE(vxtest::HostFileExists(mine + "/profile.ini"));

    const std::string img = dir.path() + "/img";
    ASSERT_EQ(Vxterm("new " + img + " --clock virtual", dir.path()).code, 0);
    ASSERT_TRUE(vxtest::WriteHostFile(img + "/root/Nand/mine.txt", "kept"));
    // Another engine is asked for, so the info that follows can tell whether the refused run
    // changed anything: it must still show SE4500, and EX25 only after the run with --force.
    Output again = Vxterm("new " + img + " --engine EX25", dir.path());
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("already holds a terminal image"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
    EXPECT_NE(Vxterm("info " + img, dir.path()).out.find("engine   SE4500"), std::string::npos);
    ASSERT_EQ(Vxterm("new " + img + " --force --clock virtual --engine EX25", dir.path()).code, 0);
    EXPECT_NE(Vxterm("info " + img, dir.path()).out.find("engine   EX25"), std::string::npos);
    EXPECT_EQ(vxtest::ReadHostFile(img + "/root/Nand/mine.txt"), "kept");
}

// An unknown release detects no engine: new says what to give instead, for
// either way of detection, and what it says works.
TEST(Vxterm, NewOnAnUnknownReleaseSaysWhatToGive) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img";
    // Both refused runs use the same path as the last one, which is given no --force. That one can
    // succeed only if the refused ones left no image there.
    for (const char* detect : {"", " --detect switch"}) {
        SCOPED_TRACE(detect);
        Output o = Vxterm("new " + img + " --os unknown" + detect, dir.path());
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        EXPECT_NE(o.err.find("give --engine none"), std::string::npos) << o.err;
    }
    EXPECT_EQ(Vxterm("new " + img + " --os unknown --engine none", dir.path()).code, 0);
}

// A snapshot keeps the profile, the registry and root/; a restore brings
// exactly those back (a file added since is gone, a changed one as it was,
// its read-only mark too) and leaves the logs. Neither runs while a program
// holds the image, and a refused one keeps nothing.
TEST(Vxterm, SnapshotAndRestoreBringBackExactlyTheImagesFiles) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img";
    ASSERT_EQ(Vxterm("new " + img, dir.path()).code, 0);
    ASSERT_TRUE(vxtest::WriteHostFile(img + "/root/Nand/mine.txt", "kept"));
    // Read-only before the snapshot is taken, so that the restore has a mode to bring back as well
    // as the content.
    ASSERT_EQ(chmod((img + "/root/Nand/mine.txt").c_str(), 0444), 0);
    ASSERT_TRUE(vxtest::WriteHostFile(img + "/logs/console.log", "before\n"));
    const std::string registry = vxtest::ReadHostFile(img + "/registry.reg");
    Output taken = Vxterm("snapshot " + img + " first", dir.path());
    ASSERT_EQ(taken.code, 0) << taken.err;
    // Without a name, snapshot lists the names the image has, one on each line. The test uses this
    // again later to show that a refused snapshot added none.
    EXPECT_EQ(Vxterm("snapshot " + img, dir.path()).out, "first\n");
    Output again = Vxterm("snapshot " + img + " first", dir.path());
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("--replace"), std::string::npos) << again.err;

    // The image changes: made anew with another engine, a file added and one changed.
    ASSERT_EQ(Vxterm("new " + img + " --force --engine EX25", dir.path()).code, 0);
    // The file came through new --force still read-only, so it must be made writable before the
    // test can change it. This also gives the restore a wrong mode to put right.
    ASSERT_EQ(chmod((img + "/root/Nand/mine.txt").c_str(), 0644), 0);
    ASSERT_TRUE(vxtest::WriteHostFile(img + "/root/Nand/mine.txt", "changed"));
    ASSERT_TRUE(vxtest::WriteHostFile(img + "/root/added.txt", "added"));
    // The log differs from what it held when the snapshot was taken. "after" must still be there
    // once the restore is done, since logs are not part of a snapshot.
    ASSERT_TRUE(vxtest::WriteHostFile(img + "/logs/console.log", "after\n"));
    Output restored = Vxterm("restore " + img + " first", dir.path());
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(vxtest::ReadHostFile(img + "/registry.reg"), registry);
    EXPECT_EQ(vxtest::ReadHostFile(img + "/root/Nand/mine.txt"), "kept");
    struct stat st {};
    ASSERT_EQ(stat((img + "/root/Nand/mine.txt").c_str(), &st), 0);
    // The mask keeps the permission bits only; st_mode also holds the type of the file.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_FALSE(vxtest::HostFileExists(img + "/root/added.txt"));
    EXPECT_EQ(vxtest::ReadHostFile(img + "/logs/console.log"), "after\n");
    // The engine is SE4500 again although the image was made anew with EX25.
    EXPECT_NE(Vxterm("info " + img, dir.path()).out.find("engine   SE4500"), std::string::npos);

    struct Case {
        std::string args;
        int code;
        std::string err;
    };
    // Code 2 stands for a command line that is wrong in itself, such as a bad snapshot name or one
    // left out, and code 1 for a proper request that cannot be met. The names ../out and .hidden
    // are refused by the rule for names, before a folder could be made from them.
    const Case cases[] = {
        {"snapshot " + img + " ../out", 2, "vxterm snapshot: a snapshot's name is 1..64 letters"},
        {"snapshot " + img + " .hidden", 2, "vxterm snapshot: a snapshot's name is 1..64 letters"},
        {"restore " + img + " none", 1,
         "vxterm restore: the image has no snapshot none; nothing was changed"},
        {"restore " + img, 2, "vxterm restore: usage"},
        {"snapshot " + dir.path() + "/nothing x", 1,
         "vxterm snapshot: " + dir.path() + "/nothing is not a terminal image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Output o = Vxterm(c.args, dir.path());
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
    }
    // A link in root/ is no file of the terminal's: the snapshot keeps nothing.
    ASSERT_EQ(symlink("/etc/passwd", (img + "/root/link").c_str()), 0);
    Output linked = Vxterm("snapshot " + img + " second", dir.path());
    EXPECT_EQ(linked.code, 1);
    EXPECT_NE(linked.err.find("root/link is neither a file nor a folder"), std::string::npos)
        << linked.err;
    EXPECT_EQ(Vxterm("snapshot " + img, dir.path()).out, "first\n");
    // Removed again, so that the refusals below can come only from the lock and not from the link.
    unlink((img + "/root/link").c_str());

    // A program holds the image (its lock, as the platform takes it).
    const int lock = open((img + "/control.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    // This open file owns the lock until it is closed, so vxterm, which opens the file for itself,
    // cannot take it. LOCK_NB makes the test fail at once instead of waiting if something else
    // held it.
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    // The pid in the error comes from the text in the lock file, not from the process that owns
    // the lock: 4242 is made up, and the message must repeat it.
    ASSERT_EQ(write(lock, "4242\n", 5), 5);
    for (const std::string& args :
         {"snapshot " + img + " first --replace", "restore " + img + " first"}) {
        Output held = Vxterm(args, dir.path());
        EXPECT_EQ(held.code, 1) << args;
        EXPECT_NE(held.err.find("a program (pid 4242) is running on this image"), std::string::npos)
            << held.err;
    }
    close(lock);
}

// The whole script is checked before it runs: a mistake on a late line
// leaves the image as it was. Step names and their words take any case.
TEST(Vxterm, AScriptIsCheckedWholeBeforeItRuns) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img";
    ASSERT_EQ(Vxterm("new " + img + " --clock virtual", dir.path()).code, 0);
    const std::string hive = vxtest::ReadHostFile(img + "/registry.reg");
    // Every script starts with a correct scankey step, which would change the registry if it ran.
    // An unchanged registry file together with empty output therefore shows that the mistake was
    // found before the first step.
    const char* const late[] = {
        "scankey vx3 1 0 0 0\nopen\nfly away\n",
        "scankey vx3 1 0 0 0\npump soon\n",
        "scankey vx3 1 0 0 0\nexpect-read NOSUCH x\n",
        "scankey vx3 1 0 0 0\nkeyoption vx3 9 936 1\n",
        "scankey vx3 1 0 0 0\nimage missing.png\n",
        "scankey vx3 1 0 0 0\nlabel EAN13 letters\n",
    };
    for (const char* script : late) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/s.txt", script));
        Output o = Vxterm("run " + img + " " + dir.path() + "/s.txt", dir.path());
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.out, "");  // no step ran
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        // Compared inside EXPECT_TRUE, so a failure does not print two whole registry files.
        EXPECT_TRUE(vxtest::ReadHostFile(img + "/registry.reg") == hive);  // no scan key set
    }
    Output folder = Vxterm("run " + img + " " + dir.path(), dir.path());  // not an empty script
    EXPECT_NE(folder.code, 0);
    EXPECT_EQ(folder.err, "vxterm run: " + dir.path() + " is not a file\n");
    ASSERT_TRUE(
        vxtest::WriteHostFile(dir.path() + "/s.txt",
                              "OPEN\nCallback TYPED\nScanKey VX3 1 0 0 0\nScanner ON\n"
                              "View QR x\nPRESS 0xD0\nPump 200\nExpect-Read qr x\nClose\n"));
    Output o = Vxterm("run " + img + " " + dir.path() + "/s.txt", dir.path());
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("8: expect-read -> \"x\""), std::string::npos) << o.out;
}

// Piped output keeps its order: the steps that ran, then the failing step's
// error; under --trace each step's line comes before what the console said
// during it, as in the demo.
TEST(Vxterm, OutputKeepsItsOrderWhenPiped) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img";
    ASSERT_EQ(Vxterm("new " + img + " --clock virtual", dir.path()).code, 0);
    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/s.txt", "open\nclose\nexpect-read - x\n"));
    const std::string run = "run " + img + " " + dir.path() + "/s.txt";
    std::string out = Piped(run);
    EXPECT_EQ(out.rfind("1: open -> VXBarcodeOpen() = 1\n2: close -> VXBarcodeClose() = 1\n", 0),
              0u)
        << out;
    EXPECT_NE(out.find(":3: no read arrived\n"), std::string::npos) << out;
    out = Piped(run + " --trace");
    // The console's lines are indented and begin with a bar, so the text must go straight from the
    // first step's line to what the console said during it.
    EXPECT_EQ(out.rfind("1: open -> VXBarcodeOpen() = 1\n    | ", 0), 0u) << out;
    EXPECT_LT(out.find("2: close"), out.find(":3: no read arrived")) << out;
}

// Into a pipe each step's line is out while the next step still runs: the
// second step pumps for a minute of real time, and the first step's line can
// be read long before (the run is ended once it has been).
TEST(Vxterm, PipedStepsAppearAsTheyRun) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img";
    // The real clock is what makes pump 60000 last a full minute, which leaves time to look at the
    // pipe while the step is running.
    ASSERT_EQ(Vxterm("new " + img + " --clock real", dir.path()).code, 0);
    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/s.txt", "identity\npump 60000\n"));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Started by hand because RunCommand hands the output over only when the command has ended,
    // and this test has to read it before that.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(VXTERM_PATH, VXTERM_PATH, "run", img.c_str(), (dir.path() + "/s.txt").c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves without running the exit handlers or flushing
        // the buffers that the child copied from the test.
        _exit(127);
    }
    // The child must be the only one holding the write end. If the test kept its copy, read would
    // never report the end of the output when the child stops early.
    close(pipeFds[1]);
    std::string out;
    pollfd ready{pipeFds[0], POLLIN, 0};
    // The wait is only a bound for a broken build, far beyond the step's start.
    while (out.find('\n') == std::string::npos && poll(&ready, 1, 30000) == 1) {
        // A line may arrive in pieces, so the loop adds what it gets until a line end is there. It
        // stops early at the end of the output, on an error, or when nothing comes for 30 seconds.
        char buf[256];
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    // With WNOHANG, 0 means that the child has not ended yet. This has to be asked before the
    // kill, after which the answer would say nothing about the run.
    const bool running = waitpid(child, &status, WNOHANG) == 0;
    kill(child, SIGKILL);
    // Collects the ended child, so that no zombie is left for the rest of the test program.
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    EXPECT_EQ(out.rfind("1: identity -> ", 0), 0u) << out;
    EXPECT_TRUE(running) << "the first line came only when the run ended";
}

// A reader that has stopped reading (grep -q after its match) must not cut a
// verb that holds the image short: it still lets go of the lock and removes
// its socket. The pipe is closed before the verb starts, so every line it
// prints goes nowhere.
TEST(Vxterm, AReaderThatLeavesEarlyDoesNotLeaveTheImageHeld) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img";
    ASSERT_EQ(Vxterm("new " + img + " --clock virtual", dir.path()).code, 0);
    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/s.txt", "identity\nopen\nclose\n"));
    const std::vector<std::vector<std::string>> verbs = {
        {"keys", img}, {"info", img}, {"run", img, dir.path() + "/s.txt"}};
    for (const std::vector<std::string>& verb : verbs) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        // Closed before the fork, so neither process has a read end. Each write by the child then
        // fails with EPIPE and raises SIGPIPE, which ends a process that does not handle or ignore
        // it.
        close(pipeFds[0]);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(pipeFds[1], 1);
            close(pipeFds[1]);
            // execv wants an array of char pointers that starts with the program's name and ends
            // with a null pointer. The pointers lead into the strings in verbs, which live until
            // the exec replaces the process.
            std::vector<char*> argv{const_cast<char*>(VXTERM_PATH)};
            for (const std::string& arg : verb) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(VXTERM_PATH, argv.data());
            _exit(127);
        }
        close(pipeFds[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A verb killed by SIGPIPE would show here, before it had the chance to tidy up. The exit
        // code is not checked, as only the way it ended matters.
        EXPECT_FALSE(WIFSIGNALED(status)) << verb[0] << " ended by signal " << WTERMSIG(status);
        struct stat st {};
        EXPECT_NE(stat((img + "/control.sock").c_str(), &st), 0)
            << verb[0] << " left its socket behind";
    }
}

TEST(Vxterm, LabelPictureIsScannedInAScenario) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img";
    ASSERT_EQ(Vxterm("new " + img + " --clock virtual", dir.path()).code, 0);
    Output label =
        Vxterm("label " + dir.path() + "/l.png QR \"picture text\" CODE128 C128", dir.path());
    ASSERT_EQ(label.code, 0) << label.err;
    ASSERT_TRUE(vxtest::WriteHostFile(dir.path() + "/s.txt",
                                      "open\ncallback typed\nscankey vx3 1 0 0 0\nimage l.png\n"
                                      "press 0xD0\npump 200\nrelease 0xD0\nclose\n"));
    Output o = Vxterm("run " + img + " " + dir.path() + "/s.txt", dir.path());
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("2 read(s) waiting"), std::string::npos) << o.out;

    // decode shows what the engines found, in the form the Windows engines read.
    o = Vxterm("decode " + dir.path() + "/l.png", dir.path());
    EXPECT_EQ(o.code, 0) << o.err;
    // One line for each label found, with tabs between its number, its symbology names and its
    // text. Several names for the same label are joined by commas.
    EXPECT_EQ(o.out, "0\tQR\tpicture text\n1\tCODE128,GS1_128,EAN128\tC128\n");
    // The script is a text file, so decode has no picture to read and must exit with 1.
    EXPECT_EQ(Vxterm("decode " + dir.path() + "/s.txt", dir.path()).code, 1);
}

TEST(Vxterm, DemoShowsTheReadAndExitsZero) {
    vxtest::TempDir dir("vxterm");
    // No image is named, so the demo brings its own and must still go through from start to end.
    Output o = Vxterm("demo --trace", dir.path());
    ASSERT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("read \"5901234123457\"  symbology 26 (EAN13)"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("read \"https://vx.example/demo\"  symbology 57 (QR)"), std::string::npos)
        << o.out;                                           // decoded from the label picture
    EXPECT_NE(o.out.find("[WRAPPER]"), std::string::npos);  // the traced console
    // What the picture holds, not a path in a folder gone at exit.
    EXPECT_NE(o.out.find("a picture of a QR code of \"https://vx.example/demo\""),
              std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("vxterm-default"), std::string::npos) << o.out;
}

TEST(Vxterm, DemoRunsOnAnImageOfOneself) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/vx7";
    // Model, engine and release all differ from the defaults, so the demo must go by the image it
    // is given: it sets the scan key with the call for the VX7.
    ASSERT_EQ(
        Vxterm("new " + img + " --clock virtual --os wm65 --model VX7 --engine N56XX", dir.path())
            .code,
        0);
    Output o = Vxterm("demo " + img, dir.path());
    ASSERT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("VXBarcodeSetVX7ScanKey(flag 0) = 1"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("symbology 57 (QR)"), std::string::npos) << o.out;
    // It says what it left in the user's image.
    EXPECT_NE(o.out.find("added to the image: " + img + "/demo-label.png"), std::string::npos)
        << o.out;
    EXPECT_TRUE(vxtest::HostFileExists(img + "/demo-label.png"));
    // The text stops after 0x, so the test does not depend on which key the demo picks.
    EXPECT_NE(o.out.find("added to the image: the scan key Quazenport\\HotKey\\0x"),
              std::string::npos)
        << o.out;
}

}  // namespace

namespace {

TEST(Vxterm, ImportMergesAnExportedRegistryAndRefusesWhatItCannotTake) {
    vxtest::TempDir dir("vxterm");
    const std::string img = dir.path() + "/img", good = dir.path() + "/good.reg",
                      bad = dir.path() + "/bad.reg";
    // The file ends its lines with CRLF and has one key under HKEY_LOCAL_MACHINE and one under
    // HKEY_USERS. The first must be merged; the second is left out with a message on stderr, while
    // new still exits with 0.
    ASSERT_TRUE(vxtest::WriteHostFile(good,
                                      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Field]\r\n"
                                      "\"Seen\"=dword:00000002\r\n[HKEY_USERS\\.DEFAULT]\r\n"));
    ASSERT_TRUE(vxtest::WriteHostFile(bad, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Other]\n\"x\"=1\n"));
    Output made = Vxterm("new " + img + " --registry " + good, dir.path());
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_NE(made.err.find("skipped [HKEY_USERS\\.DEFAULT]"), std::string::npos) << made.err;
    const std::string after = vxtest::ReadHostFile(img + "/registry.reg");
    EXPECT_NE(after.find("[HKEY_LOCAL_MACHINE\\Field]\r\n\"Seen\"=dword:00000002"),
              std::string::npos);
    EXPECT_NE(after.find("Quazenport"), std::string::npos) << "merged over the built hive";

    Output refused = Vxterm("import " + img + " " + bad, dir.path());
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "vxterm import: " + bad +
                               ": line 3: expected a quoted string, dword:, hex: or hex(N):; "
                               "nothing was changed\n");
    EXPECT_EQ(vxtest::ReadHostFile(img + "/registry.reg"), after);
    EXPECT_NE(Vxterm("import " + img + " " + dir.path() + "/missing.reg", dir.path()).code, 0);

    // While a program holds the image, the import is refused and writes nothing.
    ASSERT_TRUE(vxsim::StartTerminal(img));
    // The import uses the good file again, which was accepted before, so a refusal can come only
    // from this test holding the image.
    Output held = Vxterm("import " + img + " " + good, dir.path());
    vxsim::StopTerminal();
    EXPECT_EQ(held.code, 1);
    EXPECT_NE(held.err.find("running on this image"), std::string::npos) << held.err;
    EXPECT_EQ(vxtest::ReadHostFile(img + "/registry.reg"), after);
}

}  // namespace
