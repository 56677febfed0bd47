// vxterm demo: the whole flow an application lives, shown step by step on
// the built-in terminal or an image.
#include <cstdio>

#include "barcode_image.h"
#include "cli.h"
#include "platform/catalogue.h"
#include "platform/control.h"
#include "relay_view.h"
#include "session.h"
#include "verbs.h"

namespace vxterm {

// Walks through a complete scan and prints each stage. RunDemo starts a terminal, loads the
// library, opens the scanner, assigns a key, fills the view, presses and releases the key, then
// closes and unloads. Demo::Step reports a stage together with the console and relay lines that
// arrived since the last one, so it is called after the action it names. An early failure returns
// at once and leaves unloading and stopping the terminal to Session's destructor.
static int RunDemo(int argc, char** argv);

static std::string DemoHelp();

const Verb kDemoVerb = {"demo", "run the whole scanning flow on a terminal",
                        "usage: vxterm demo [DIR] [--trace] [--relay | --relay=all]\n"
                        "\n",
                        RunDemo, DemoHelp};

// The help after its usage line: the built-in terminal as its defaults make it.
static std::string DemoHelp() {
    // The description is taken from a default-constructed setup, so the help follows the defaults
    // when they change. That is why this part is a function and not fixed text in the table.
    const vxsim::TerminalSetup builtIn;
    return "Runs on the built-in terminal (" +
           vxsim::DescribeTerminal(builtIn.os, builtIn.identity, builtIn.engine) +
           "), or on the image in DIR:\n"
           "loads the library, opens the scanner, sets a typed callback, assigns a scan\n"
           "key, puts a printed label and a label picture in the scanner's view, presses\n"
           "the key, shows every read with its text, symbology id and name, releases the\n"
           "key, closes and unloads.\n"
           "\n"
           "The built-in terminal lives in a temporary folder removed at exit. On DIR the\n"
           "demo leaves in the image what it added: the picture demo-label.png and the\n"
           "scan key in registry.reg.\n"
           "\n"
           "  --trace        show the library's debug console as it goes\n"
           "  --relay        show below each step the platform calls the library and the\n"
           "                 engine libraries made (also in the image's logs/relay.log)\n"
           "  --relay=all    the same with the calls of vxterm itself\n";
}

namespace {

// Bundles the session with the two output switches, so that Step needs only the text to print.
struct Demo {
    Session session;
    bool trace = false;
    bool relay = false;

    void Step(const std::string& what) {
        std::printf("%s\n", what.c_str());
        ShowConsole();
        if (relay)
            for (const std::string& line : TakeRelayLines())
                std::printf("    > %s\n", line.c_str());
    }
    // The new lines are fetched even when trace is off. That moves the session's console position
    // on, or on Windows sends the step mark.
    void ShowConsole() {
        for (const std::string& line : session.NewConsoleLines())
            if (trace) std::printf("    | %s\n", line.c_str());
    }
};

// The hot key a Set export registered: the one key the library holds.
bool RegisteredKey(UINT* vk) {
    // Returns on the first entry, so with several hot keys the others are ignored. With none, *vk
    // keeps its value and the answer is false.
    for (const vxsim::HotKeyInfo& key : vxsim::HotKeys()) {
        *vk = key.vk;
        return true;
    }
    return false;
}

}  // namespace

static int RunDemo(int argc, char** argv) {
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, {}, {"--trace", kRelayFlag, kRelayAllFlag}, &args, &error))
        return Fail("demo", error);
    if (args.positional.size() > 1) return Fail("demo", "too many arguments");
    // An empty dir stands for the built-in terminal here and in the tests further down.
    const std::string dir = args.positional.empty() ? "" : args.positional[0];

    Demo demo;
    demo.trace = args.Has("--trace");
    Session& s = demo.session;
    if (!s.Start(dir, &error)) return Fail("demo", error, kExitFailed);
    if (dir.empty())
        std::printf("terminal: the built-in one, in a temporary folder removed at exit\n");
    else
        std::printf("terminal %s\n", dir.c_str());

    const vxsim::RelayMode relay = RelayOption(args);
    demo.relay = relay != vxsim::RelayMode::Off;
    // Switched on before Load, so that the calls made while loading can show under the first step.
    if (demo.relay) vxsim::SetRelay(relay);
    // --trace also picks the diagnostic library, the one with its console on.
    if (!s.Load(demo.trace, &error)) return Fail("demo", error, kExitFailed);
    demo.Step("loaded the library");
    // These values stay if a call does not write its result, so they are set beforehand.
    int32_t os = 0, model = 0, engine = -1;
    s.x().VXBarcodeGetOSVersion(&os);
    s.x().VXBarcodeGetPDAModel(&model);
    s.x().VXBarcodeGetBarcodeModuleType(&engine);
    demo.Step("detected " + OsName(os) + ", " + ModelName(model) + ", engine " +
              EngineName(engine));

    const DWORD before = GetTickCount();
    // Opening has a statement of its own, so the elapsed time in the next one is measured after it
    // has returned.
    const int32_t opened = s.x().VXBarcodeOpen();
    demo.Step("VXBarcodeOpen() = " + std::to_string(opened) + " after " +
              std::to_string(GetTickCount() - before) + " ms");
    // Only an answer of exactly 1 counts as open; pressing a key would be pointless otherwise.
    if (opened != 1) return Fail("demo", "the scanner did not open", kExitFailed);

    demo.Step("VXBarcodeSetCallbackWithType() = " + std::to_string(s.SetCallback(true)) +
              " (this export always answers -1)");
    // The two exports take different structures, eight flags for model 3 and four for the others.
    // Either way only flag 0 is set, which assigns a single key.
    if (model == 3) {
        VX7_SCANKEY keys = {{1, 0, 0, 0, 0, 0, 0, 0}};
        demo.Step("VXBarcodeSetVX7ScanKey(flag 0) = " +
                  std::to_string(s.x().VXBarcodeSetVX7ScanKey(keys)));
    } else {
        VX3_SCANKEY keys = {{1, 0, 0, 0}};
        demo.Step("VXBarcodeSetVX3ScanKey(flag 0) = " +
                  std::to_string(s.x().VXBarcodeSetVX3ScanKey(keys)));
    }
    UINT vk = 0;
    // The key to press is looked up among the registered hot keys and not assumed, since the set
    // exports are given a flag and not a key code.
    if (!RegisteredKey(&vk)) {
        s.x().VXBarcodeClose();
        return Fail("demo", "no scan key was registered on this terminal", kExitFailed);
    }

    vxsim::ViewEntry printed;
    printed.kind = vxsim::ViewEntry::Kind::Symbology;
    printed.symbology = "EAN13";
    printed.text = u"5901234123457";
    vxsim::PutInView(printed);
    // TerminalDir is the running terminal's folder, so the picture goes away with a temporary one
    // and stays in an image given as DIR.
    const std::string picture = vxsim::TerminalDir() + "/demo-label.png";
    // A picture that cannot be written does not end the demo: the EAN-13 label is already in view
    // and can still be read.
    if (vximaging::WriteLabelImage({{"QR", "https://vx.example/demo"}}, picture, &error)) {
        vxsim::ViewEntry image;
        image.kind = vxsim::ViewEntry::Kind::Image;
        image.imagePath = picture;
        vxsim::PutInView(image);
        std::printf(
            "in view: an EAN-13 label of 5901234123457 and a picture of a QR code of "
            "\"https://vx.example/demo\"%s\n",
            dir.empty() ? "" : (" (added to the image: " + picture + ")").c_str());
    } else {
        std::printf("in view: an EAN-13 label (no picture: %s)\n", error.c_str());
    }

    char key[16];
    // The same spelling serves the messages and the registry key name below, so a vk of 0x7B gives
    // "0x7B" in both.
    std::snprintf(key, sizeof key, "0x%02X", vk);
    vxsim::PressKey(vk);
    // The press needs the message loop to run for its effects to arrive, so 300 ms are pumped
    // before the reads are listed.
    s.Pump(300);
    demo.Step(std::string("pressed scan key ") + key);
    for (const Read& read : s.reads())
        std::printf("  read \"%s\"  symbology %d (%s)\n", vxsim::ToUtf8(read.text).c_str(),
                    read.symbology, SymbologyName(read.symbology).c_str());
    vxsim::ReleaseKey(vk);
    // Gives the release its own time in the message loop before the scanner is closed.
    s.Pump(100);
    demo.Step(std::string("released scan key ") + key);
    demo.Step("VXBarcodeClose() = " + std::to_string(s.x().VXBarcodeClose()));
    // Unloading here and not in the destructor lets the next step show what it printed. The
    // destructor then finds no module left to free.
    s.Unload();
    demo.Step("unloaded the library");
    if (!dir.empty()) {
        HKEY hotKey = nullptr;
        const std::string name = std::string("Quazenport\\HotKey\\") + key;
        // The key is opened only to learn whether it exists, so the message appears just when the
        // registry really holds it.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, vxsim::ToUtf16(name).c_str(), 0, KEY_READ, &hotKey) ==
            ERROR_SUCCESS) {
            RegCloseKey(hotKey);
            std::printf("added to the image: the scan key %s in %s/registry.reg\n", name.c_str(),
                        dir.c_str());
        }
    }
    // The reads are kept outside the library, so they can still be counted after it is unloaded.
    // Checking this last means that a run without reads is also closed and unloaded before it
    // fails.
    if (s.reads().empty()) return Fail("demo", "no read arrived", kExitFailed);
    std::printf("%zu read(s) delivered\n", s.reads().size());
    return kExitOk;
}

}  // namespace vxterm
