// vxterm run: a scenario on an image, one step a line, each step's result
// printed; a failing step names its line and why.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "cli.h"
#include "platform/control.h"
#ifndef _WIN32
#include "relay_view.h"
#endif
#include "session.h"
#include "verbs.h"

namespace vxterm {

const Verb kRunVerb = {
    "run", "run a scenario script on an image",
    "usage: vxterm run DIR SCRIPT [--trace] [--relay | --relay=all]\n"
    "\n"
    "Checks the whole SCRIPT first, one step a line ('#' starts a comment): a\n"
    "mistake on any line stops the run before the image is touched. Then starts\n"
    "the image in DIR, loads the library and runs the steps. Each step prints its\n"
    "result; the first step that fails stops the run with its line number and why\n"
    "(exit 1).\n"
    "\n"
    "Steps (in any case):\n"
    "  open | close                      VXBarcodeOpen / VXBarcodeClose (expects 1)\n"
    "  expect RESULT STEP ...            run STEP expecting the export to answer RESULT\n"
    "  identity                          the release, model and engine the library found\n"
    "  callback plain|typed              set the read callback\n"
    "  scankey vx3|vx7 F0 F1 ...         assign scan keys (one flag per key)\n"
    "  get-scankey vx3|vx7               show the scan keys in the registry\n"
    "  keyoption vx3|vx7 FLAG CODEPAGE OPTION   set one key's option\n"
    "  get-keyoptions vx3|vx7            show the key options\n"
    "  press KEY | release KEY           the simulated keyboard (KEY e.g. 0xD0)\n"
    "  view SYMBOLOGY TEXT               put a printed barcode in view\n"
    "  view-code CODE TEXT               put a barcode with the engine's raw code in view\n"
    "  image PATH                        put a picture in view (PATH relative to SCRIPT)\n"
    "  label SYMBOLOGY TEXT              draw a label picture and put it in view\n"
    "  clear-view                        empty the view\n"
    "  pump MS                           dispatch messages for MS milliseconds\n"
    "  scan-start | scan-stop            VXBarcodeScanStart / VXBarcodeScanStop\n"
    "  enable SYM | disable SYM          switch a symbology (name or id)\n"
    "  enable-all | disable-all          switch every symbology\n"
    "  symbology SYM                     show a symbology's state\n"
    "  scanner on|off                    VXBarcodeSetEnable\n"
    "  expect-read SYM|- TEXT            the next read has this symbology ('-' any) and text\n"
    "  expect-no-read                    no read is waiting\n"
    "  fetch-settings [FOLDER]           VXBarcodeGetBarcodeSetting\n"
    "  return-settings [FOLDER]          VXBarcodeSetBarcodeSetting\n"
    "  registry [KEY]                    show the registry below KEY\n"
    "  fail CALL ERROR                   the next CALL fails with ERROR (a number): one of\n"
    "                                    RegCreateKeyExW RegSetValueExW RegQueryValueExW\n"
    "                                    RegDeleteValueW CreateFileW ReadFile WriteFile\n"
    "                                    CopyFileW DeleteFileW CreateEventW CreateWindowExW\n"
    "                                    RegisterClassW LoadLibraryW GetFileVersionInfoW\n"
    "\n"
    "  --trace        show the library's debug console below each step\n"
    "  --relay        show below each step the platform calls the library and the\n"
    "                 engine libraries made (also in DIR/logs/relay.log)\n"
    "  --relay=all    the same with the calls of vxterm itself\n",
    RunScenario};

namespace {

// A scratch file for drawing a label while the script is checked.
std::string CheckPicturePath() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vxterm-check-" + std::to_string(getpid()) +
           ".png";
}

#ifndef _WIN32
// The calls "fail" arms, by name (case-insensitive).
bool ParseFault(const std::string& name, vxsim::Fault* fault) {
    static const struct {
        const char* name;
        vxsim::Fault fault;
    } kFaults[] = {
        {"regcreatekeyexw", vxsim::Fault::RegCreateKey},
        {"regsetvalueexw", vxsim::Fault::RegSetValue},
        {"regqueryvalueexw", vxsim::Fault::RegQueryValue},
        {"regdeletevaluew", vxsim::Fault::RegDeleteValue},
        {"createfilew", vxsim::Fault::CreateFile},
        {"readfile", vxsim::Fault::ReadFile},
        {"writefile", vxsim::Fault::WriteFile},
        {"copyfilew", vxsim::Fault::CopyFile},
        {"deletefilew", vxsim::Fault::DeleteFile},
        {"createeventw", vxsim::Fault::CreateEvent},
        {"createwindowexw", vxsim::Fault::CreateWindow},
        {"registerclassw", vxsim::Fault::RegisterClass},
        {"loadlibraryw", vxsim::Fault::LoadLibrary},
        {"getfileversioninfow", vxsim::Fault::GetFileVersionInfo},
    };
    for (const auto& f : kFaults)
        if (Lower(name) == f.name) {
            *fault = f.fault;
            return true;
        }
    return false;
}
#endif

std::string Hex(unsigned long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lX", v);
    return buf;
}

std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && data.size() % 2 == 0) {
        std::u16string s(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
        while (!s.empty() && s.back() == 0) s.pop_back();
        return "\"" + vxsim::ToUtf8(s) + "\"";
    }
    if (type == REG_DWORD && data.size() == 4) {
        DWORD v =
            DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
        return "dword " + Hex(v);
    }
    std::string out = "hex(" + std::to_string(type) + ")";
    for (BYTE b : data) {
        char buf[4];
        std::snprintf(buf, sizeof buf, " %02x", b);
        out += buf;
    }
    return out;
}

void DumpKey(HKEY key, const std::string& path, std::string* out) {
    *out += "[" + path + "]\n";
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD cch = 256, type = 0, cb = 0;
        if (RegEnumValueW(key, i, name, &cch, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS) break;
        std::vector<BYTE> data(cb);
        cch = 256;
        RegEnumValueW(key, i, name, &cch, nullptr, &type, data.data(), &cb);
        data.resize(cb);
        *out += "  \"" + vxsim::ToUtf8(Utf16(name, cch)) +
                "\" = " + ValueText(type, data) + "\n";
    }
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD cch = 256;
        if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        const std::string subName = vxsim::ToUtf8(Utf16(name, cch));
        DumpKey(sub, path.empty() ? subName : path + "\\" + subName, out);
        RegCloseKey(sub);
    }
}

class Scenario {
public:
    Scenario(Session& session, std::string scriptDir)
        : s(session), m_scriptDir(std::move(scriptDir)) {}

    // Runs one step (verb in lower case); answers false with the reason. In
    // check mode a step only reads and checks its arguments, and touches
    // neither the library nor the image.
    bool Step(const std::string& verb, std::istringstream& in, std::string* result,
              std::string* why);
    void SetCheckOnly(bool check) { m_check = check; }

private:
    bool Expect(int32_t got, const char* what, std::string* result, std::string* why) {
        *result = std::string(what) + " = " + std::to_string(got);
        if (got != m_expected) *why = *result;
        return got == m_expected;
    }
    static std::string Rest(std::istringstream& in) {
        std::string rest;
        std::getline(in, rest);
        size_t b = rest.find_first_not_of(" \t");
        return b == std::string::npos ? "" : rest.substr(b);
    }
    bool Family(std::istringstream& in, bool* vx7, std::string* why) {
        std::string f;
        in >> f;
        f = Lower(f);
        if (f != "vx3" && f != "vx7") {
            *why = "expected vx3 or vx7";
            return false;
        }
        *vx7 = f == "vx7";
        return true;
    }
    bool Symbology(std::istringstream& in, int* id, std::string* why) {
        std::string name;
        in >> name;
        if (!ParseSymbology(name, id)) {
            *why = "unknown symbology '" + name + "'";
            return false;
        }
        return true;
    }

    Session& s;
    std::string m_scriptDir;
    size_t m_readsTaken = 0;
    bool m_check = false;
    int32_t m_expected = 1;  // what a step that checks an export's result expects
};

bool Scenario::Step(const std::string& verb, std::istringstream& in, std::string* result,
                    std::string* why) {
    const Exports& x = s.x();
    if (verb == "expect") {
        std::string word, inner;
        long long expected = 0;
        in >> word >> inner;
        if (!ParseNumber(word, &expected) || inner.empty() || Lower(inner) == "expect") {
            *why = "expected RESULT STEP";
            return false;
        }
        m_expected = int32_t(expected);
        const bool ok = Step(Lower(inner), in, result, why);
        m_expected = 1;
        return ok;
    }
    if (verb == "identity") {
        if (m_check) return true;
        int32_t os = -1, model = -1, engine = -2;
        x.VXBarcodeGetOSVersion(&os);
        x.VXBarcodeGetPDAModel(&model);
        x.VXBarcodeGetBarcodeModuleType(&engine);
        *result = "os " + std::to_string(os) + ", model " + std::to_string(model) + ", engine " +
                  std::to_string(engine);
        return true;
    }
    static const std::set<std::string> kWithoutArguments = {
        "open",           "close",          "scan-start",     "scan-stop",
        "clear-view",     "enable-all",     "disable-all",    "registry",
        "expect-no-read", "fetch-settings", "return-settings"};
    if (m_check && kWithoutArguments.count(verb)) return true;
    if (verb == "open") return Expect(x.VXBarcodeOpen(), "VXBarcodeOpen()", result, why);
    if (verb == "close") return Expect(x.VXBarcodeClose(), "VXBarcodeClose()", result, why);
    if (verb == "scan-start")
        return Expect(x.VXBarcodeScanStart(), "VXBarcodeScanStart()", result, why);
    if (verb == "scan-stop")
        return Expect(x.VXBarcodeScanStop(), "VXBarcodeScanStop()", result, why);
    if (verb == "callback") {
        std::string kind;
        in >> kind;
        kind = Lower(kind);
        if (kind != "plain" && kind != "typed") {
            *why = "expected plain or typed";
            return false;
        }
        if (m_check) return true;
        // Both callback exports answer -1 whatever happens: the result says nothing.
        const int32_t r = s.SetCallback(kind == "typed");
        *result = std::string(kind == "typed" ? "VXBarcodeSetCallbackWithType()"
                                              : "VXBarcodeSetCallback()") +
                  " = " + std::to_string(r);
        return true;
    }
    if (verb == "scankey") {
        bool vx7 = false;
        if (!Family(in, &vx7, why)) return false;
        uint8_t flags[8] = {};
        const int count = vx7 ? 8 : 4;
        for (int i = 0; i < count; ++i) {
            long long v = 0;
            std::string word;
            if (!(in >> word)) break;
            if (!ParseNumber(word, &v) || v < 0 || v > 255) {
                *why = "bad flag '" + word + "'";
                return false;
            }
            flags[i] = uint8_t(v);
        }
        if (m_check) return true;
        if (vx7) {
            VX7_SCANKEY k;
            std::copy(flags, flags + 8, k.bScanKey);
            return Expect(x.VXBarcodeSetVX7ScanKey(k), "VXBarcodeSetVX7ScanKey()", result, why);
        }
        VX3_SCANKEY k;
        std::copy(flags, flags + 4, k.bScanKey);
        return Expect(x.VXBarcodeSetVX3ScanKey(k), "VXBarcodeSetVX3ScanKey()", result, why);
    }
    if (verb == "get-scankey") {
        bool vx7 = false;
        if (!Family(in, &vx7, why)) return false;
        if (m_check) return true;
        VX7_SCANKEY k7 = {};
        VX3_SCANKEY k3 = {};
        const int32_t r = vx7 ? x.VXBarcodeGetVX7ScanKey(&k7) : x.VXBarcodeGetVX3ScanKey(&k3);
        *result = "flags";
        for (int i = 0; i < (vx7 ? 8 : 4); ++i)
            *result += " " + std::to_string(vx7 ? k7.bScanKey[i] : k3.bScanKey[i]);
        if (r != 1) *why = "the Get export answered " + std::to_string(r);
        return r == 1;
    }
    if (verb == "keyoption" || verb == "get-keyoptions") {
        bool vx7 = false;
        if (!Family(in, &vx7, why)) return false;
        const int count = vx7 ? 8 : 4;
        long long flag = 0, cp = 0, option = 0;
        if (verb == "keyoption") {
            std::string a, b, c;
            in >> a >> b >> c;
            if (!ParseNumber(a, &flag) || flag < 0 || flag >= count || !ParseNumber(b, &cp) ||
                !ParseNumber(c, &option)) {
                *why = "expected FLAG CODEPAGE OPTION";
                return false;
            }
        }
        if (m_check) return true;
        VX7_KEYOPTIONS o7 = {};
        VX3_KEYOPTIONS o3 = {};
        int32_t r = vx7 ? x.VXBarcodeGetVX7Keyoptions(&o7) : x.VXBarcodeGetVX3Keyoptions(&o3);
        KEYOPTION* entries = vx7 ? o7.stKeyOption : o3.stKeyOption;
        if (verb == "keyoption") {
            entries[flag].dwCodePage = uint32_t(cp);
            entries[flag].dwOption = uint32_t(option);
            r = vx7 ? x.VXBarcodeSetVX7Keyoptions(o7) : x.VXBarcodeSetVX3Keyoptions(o3);
            return Expect(r, vx7 ? "VXBarcodeSetVX7Keyoptions()" : "VXBarcodeSetVX3Keyoptions()",
                          result, why);
        }
        *result = "options";
        for (int i = 0; i < count; ++i)
            *result += " " + std::to_string(entries[i].dwCodePage) + "/" + Hex(entries[i].dwOption);
        if (r != 1) *why = "the Get export answered " + std::to_string(r);
        return r == 1;
    }
    if (verb == "press" || verb == "release") {
        std::string word;
        long long vk = 0;
        in >> word;
        if (!ParseNumber(word, &vk) || vk <= 0 || vk > 255) {
            *why = "bad key '" + word + "'";
            return false;
        }
        if (m_check) return true;
        const bool taken =
            verb == "press" ? vxsim::PressKey(UINT(vk)) : vxsim::ReleaseKey(UINT(vk));
        s.Pump(0);
        *result = taken ? "taken by a hot key" : "no hot key holds it";
        return true;
    }
    if (verb == "view" || verb == "view-code") {
        vxsim::ViewEntry entry;
        std::string head;
        in >> head;
        if (verb == "view") {
            int id = -1;
            if (!ParseSymbology(head, &id)) {
                *why = "unknown symbology '" + head + "'";
                return false;
            }
            entry.kind = vxsim::ViewEntry::Kind::Symbology;
            entry.symbology = SymbologyName(id);
        } else {
            long long code = 0;
            if (!ParseNumber(head, &code)) {
                *why = "bad code '" + head + "'";
                return false;
            }
            entry.kind = vxsim::ViewEntry::Kind::RawCode;
            entry.rawCode = code;
        }
        entry.text = vxsim::ToUtf16(Rest(in));
        if (m_check) return true;
        vxsim::PutInView(entry);
        *result = std::to_string(vxsim::View().size()) + " in view";
        return true;
    }
    if (verb == "image" || verb == "label") {
        vxsim::ViewEntry entry;
        entry.kind = vxsim::ViewEntry::Kind::Image;
        if (verb == "image") {
            std::string path = Rest(in);
            if (path.empty()) {
                *why = "missing PATH";
                return false;
            }
            entry.imagePath = path[0] == '/' ? path : m_scriptDir + "/" + path;
            // A picture the engines could not read would only give no read.
            // Decoded once, while the script is checked; the run trusts that.
            if (m_check) {
                std::string unreadable;
                if (ReadablePicture(entry.imagePath, &unreadable)) return true;
                *why = "unreadable picture " + unreadable;
                return false;
            }
        } else {
            std::string symbology;
            in >> symbology;
            int id = -1;
            if (ParseSymbology(symbology, &id)) symbology = SymbologyName(id);
            // Checked by drawing it aside: the image gets its picture when the step runs.
            entry.imagePath = m_check ? CheckPicturePath()
                                      : vxsim::TerminalDir() + "/label-" +
                                            std::to_string(vxsim::View().size()) + ".png";
            std::string error;
            const bool drawn = WriteLabel(symbology, Rest(in), entry.imagePath, &error);
            if (m_check) std::remove(entry.imagePath.c_str());
            if (!drawn) {
                *why = error;
                return false;
            }
            if (m_check) return true;
        }
        vxsim::PutInView(entry);
        *result = std::to_string(vxsim::View().size()) + " in view";
        return true;
    }
    if (verb == "clear-view") {
        vxsim::ClearView();
        *result = "view empty";
        return true;
    }
    if (verb == "pump") {
        std::string word;
        long long ms = 0;
        in >> word;
        if (!ParseNumber(word, &ms) || ms < 0 || ms > 600000) {
            *why = "bad duration '" + word + "'";
            return false;
        }
        if (m_check) return true;
        s.Pump(unsigned(ms));
        *result = std::to_string(s.reads().size() - m_readsTaken) + " read(s) waiting";
        return true;
    }
    if (verb == "enable" || verb == "disable") {
        int id = -1;
        if (!Symbology(in, &id, why)) return false;
        if (m_check) return true;
        return Expect(x.VXBarcodeSetSymbologyEnable(id, verb == "enable" ? 1 : 0),
                      ("VXBarcodeSetSymbologyEnable(" + SymbologyName(id) + ")").c_str(), result,
                      why);
    }
    if (verb == "enable-all")
        return Expect(x.VXBarcodeSetSymbologyAllEnable(), "VXBarcodeSetSymbologyAllEnable()",
                      result, why);
    if (verb == "disable-all")
        return Expect(x.VXBarcodeSetSymbologyAllDisable(), "VXBarcodeSetSymbologyAllDisable()",
                      result, why);
    if (verb == "symbology") {
        int id = -1;
        if (!Symbology(in, &id, why)) return false;
        if (m_check) return true;
        int32_t state = -1;
        const int32_t r = x.VXBarcodeGetSymbologyEnable(id, &state);
        *result = SymbologyName(id) +
                  (r == 1 ? (state ? " on" : " off") : " unknown (" + std::to_string(r) + ")");
        return true;
    }
    if (verb == "scanner") {
        std::string onoff;
        in >> onoff;
        onoff = Lower(onoff);
        if (onoff != "on" && onoff != "off") {
            *why = "expected on or off";
            return false;
        }
        if (m_check) return true;
        return Expect(x.VXBarcodeSetEnable(onoff == "on" ? 1 : 0), "VXBarcodeSetEnable()", result,
                      why);
    }
    if (verb == "expect-read") {
        std::string sym;
        in >> sym;
        const std::string text = Rest(in);
        int id = -1;
        if (sym.empty() || (sym != "-" && !ParseSymbology(sym, &id))) {
            *why = "unknown symbology '" + sym + "'";
            return false;
        }
        if (m_check) return true;
        if (m_readsTaken >= s.reads().size()) {
            *why = "no read arrived";
            return false;
        }
        const Read read = s.reads()[m_readsTaken++];
        *result = "\"" + vxsim::ToUtf8(read.text) + "\" symbology " +
                  std::to_string(read.symbology) + " (" + SymbologyName(read.symbology) + ")";
        if (sym != "-" && id != read.symbology) {
            *why = "expected symbology " + sym + ", got " + *result;
            return false;
        }
        if (vxsim::ToUtf8(read.text) != text) {
            *why = "expected \"" + text + "\", got " + *result;
            return false;
        }
        return true;
    }
    if (verb == "expect-no-read") {
        const size_t waiting = s.reads().size() - m_readsTaken;
        *result = std::to_string(waiting) + " read(s) waiting";
        if (waiting) *why = *result;
        return waiting == 0;
    }
    if (verb == "fetch-settings" || verb == "return-settings") {
        const std::string folder = Rest(in);
        const std::u16string wide = vxsim::ToUtf16(folder);
        const VX_WCHAR* arg = folder.empty() ? nullptr : Wide(wide);
        return Expect(verb == "fetch-settings" ? x.VXBarcodeGetBarcodeSetting(arg)
                                               : x.VXBarcodeSetBarcodeSetting(arg),
                      verb == "fetch-settings" ? "VXBarcodeGetBarcodeSetting()"
                                               : "VXBarcodeSetBarcodeSetting()",
                      result, why);
    }
    if (verb == "registry") {
        const std::string path = Rest(in);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(vxsim::ToUtf16(path)), 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            *why = "no key '" + path + "'";
            return false;
        }
        std::string dump;
        DumpKey(key, path, &dump);
        RegCloseKey(key);
        *result = "\n" + dump;
        if (!result->empty() && result->back() == '\n') result->pop_back();
        return true;
    }
    if (verb == "fail") {
        std::string call, code;
        in >> call >> code;
#ifdef _WIN32
        *why = "fail is not offered on Windows";
        return false;
#else
        vxsim::Fault fault;
        long long error = 0;
        if (!ParseFault(call, &fault)) {
            *why = "unknown call '" + call + "' (see vxterm run --help)";
            return false;
        }
        if (!ParseNumber(code, &error) || error < 0 || error > 0xFFFFFFFFll) {
            *why = "expected CALL ERROR (ERROR a number)";
            return false;
        }
        if (m_check) return true;
        vxsim::FailNext(fault, DWORD(error));
        *result = "the next " + call + " fails with " + std::to_string(error);
        return true;
#endif
    }
    *why = "unknown step '" + verb + "'";
    return false;
}

}  // namespace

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
    const size_t slash = scriptPath.rfind('/');
    const std::string scriptDir = slash == std::string::npos ? "." : scriptPath.substr(0, slash);
    struct Line {
        int number;
        std::string verb, rest;
    };
    std::vector<Line> lines;
    std::string text;
    for (int number = 1; std::getline(script, text); ++number) {
        const size_t hash = text.find('#');
        if (hash != std::string::npos) text.erase(hash);
        std::istringstream in(text);
        std::string verb;
        if (!(in >> verb)) continue;
        std::string rest;
        std::getline(in, rest);
        lines.push_back({number, Lower(verb), rest});
    }

    Session session;
    Scenario scenario(session, scriptDir);
    auto failed = [&](const Line& line, const std::string& why) {
        std::fflush(stdout);  // the steps before it come first
        std::fprintf(stderr, "%s:%d: %s\n", scriptPath.c_str(), line.number, why.c_str());
        return kExitFailed;
    };
    // The whole script is checked before the image is started: a mistake on a
    // late line must not leave the image changed by the lines before it.
    scenario.SetCheckOnly(true);
    for (const Line& line : lines) {
        std::istringstream in(line.rest);
        std::string result, why;
        if (!scenario.Step(line.verb, in, &result, &why)) return failed(line, why);
    }
    scenario.SetCheckOnly(false);

    if (!session.Start(args.positional[0], &error)) return Fail("run", error, kExitFailed);
#ifndef _WIN32
    // On before the load: the library's own start is shown with the first step.
    if (relay != vxsim::RelayMode::Off) vxsim::SetRelay(relay);
#endif
    if (!session.Load(args.Has("--trace"), &error)) return Fail("run", error, kExitFailed);
    for (const Line& line : lines) {
        std::istringstream in(line.rest);
        std::string result, why;
        const bool ok = scenario.Step(line.verb, in, &result, &why);
        // Each step's line, then what the library's console said during it.
        if (ok) std::printf("%d: %s -> %s\n", line.number, line.verb.c_str(), result.c_str());
        if (args.Has("--trace"))
            for (const std::string& c : session.NewConsoleLines())
                std::printf("    | %s\n", c.c_str());
#ifndef _WIN32
        if (relay != vxsim::RelayMode::Off)
            for (const std::string& r : TakeRelayLines()) std::printf("    > %s\n", r.c_str());
#endif
        if (!ok) return failed(line, why);
    }
    return kExitOk;
}

}  // namespace vxterm
