// The scenario steps of vxterm run, one table: each step's arguments, help,
// check and run.
#include "scenario_steps.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli.h"
#include "platform/catalogue.h"
#include "session.h"
#include "verbs.h"

namespace vxterm {

namespace {

// The reads delivered and not yet taken, by their running numbers: reads the
// session trimmed (or dropped at a start) before they were taken are skipped.
size_t ReadsWaiting(ScenarioContext& c) {
    // Running numbers count from the first read ever delivered, not from the start of the kept
    // list. With 5 dropped, 3 kept and 2 taken, the taken count moves up to 5 and 3 reads are
    // waiting. The update also keeps the subtraction from going below zero.
    const uint64_t dropped = c.session.readsDropped();
    if (c.readsTaken < dropped) c.readsTaken = dropped;
    return static_cast<size_t>(dropped + c.session.reads().size() - c.readsTaken);
}

// A scratch file for drawing a label while the script is checked.
std::string CheckPicturePath() {
    // An empty TMPDIR counts as unset. The process id in the name keeps two runs at the same time
    // from drawing into one file.
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vxterm-check-" + std::to_string(getpid()) +
           ".png";
}

// Upper case digits without padding: 208 gives 0xD0.
std::string Hex(unsigned long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lX", v);
    return buf;
}

// Writes a registry value by its type: strings in quotes, a four-byte dword as a number, the rest
// as bytes. A value whose size does not fit its type falls through to the bytes, so its content is
// still shown.
std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && data.size() % 2 == 0) {
        std::u16string s(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
        while (!s.empty() && s.back() == 0) s.pop_back();
        return "\"" + vxsim::ToUtf8(s) + "\"";
    }
    if (type == REG_DWORD && data.size() == 4) {
        // The bytes are joined lowest first, whatever the host's own order: 01 02 00 00 gives
        // 0x201.
        DWORD v =
            DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
        return "dword " + Hex(v);
    }
    // The type number goes in front, so type 3 with the bytes 0a ff reads "hex(3) 0a ff".
    std::string out = "hex(" + std::to_string(type) + ")";
    for (BYTE b : data) {
        char buf[4];
        std::snprintf(buf, sizeof buf, " %02x", b);
        out += buf;
    }
    return out;
}

// Prints a key's values, then goes down into each subkey it can open, depth first. The caller
// keeps ownership of key; the handles opened here are closed here.
void DumpKey(HKEY key, const std::string& path, std::string* out) {
    *out += "[" + path + "]\n";
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD cch = 256, type = 0, cb = 0;
        // The first call passes no data buffer and only learns the name, type and size; the second
        // one fetches the data into a buffer of that size.
        if (RegEnumValueW(key, i, name, &cch, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS) break;
        std::vector<BYTE> data(cb);
        // The first call replaced cch with the length of the name, so the buffer's full capacity
        // has to be given again.
        cch = 256;
        RegEnumValueW(key, i, name, &cch, nullptr, &type, data.data(), &cb);
        // Keeps the size the second call reported, which is what the value really filled.
        data.resize(cb);
        *out += "  \"" + vxsim::ToUtf8(Utf16(name, cch)) + "\" = " + ValueText(type, data) + "\n";
    }
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD cch = 256;
        if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        // A subkey that cannot be opened is passed over, and the dump goes on with the next one.
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        const std::string subName = vxsim::ToUtf8(Utf16(name, cch));
        // Below an empty path the subkey's name stands alone, so that printed paths do not begin
        // with a backslash.
        DumpKey(sub, path.empty() ? subName : path + "\\" + subName, out);
        RegCloseKey(sub);
    }
}

// The calls "fail" arms, as run --help names them (matched in any case).
struct FaultName {
    const char* name;
    // Held as a plain int so that the table also builds on Windows, where the entries carry 0 and
    // no enumerator is named.
    int fault;  // a vxsim::Fault
};
#ifdef _WIN32
#define VXTERM_FAULT(name, fault) \
    { name, 0 }
#else
#define VXTERM_FAULT(name, fault) \
    { name, int(vxsim::Fault::fault) }
#endif
// One table serves the help text, the list from FailCalls and the lookup in CheckFail, so a call
// added here shows up in all three.
const FaultName kFaults[] = {
    VXTERM_FAULT("RegCreateKeyExW", RegCreateKey),
    VXTERM_FAULT("RegSetValueExW", RegSetValue),
    VXTERM_FAULT("RegQueryValueExW", RegQueryValue),
    VXTERM_FAULT("RegDeleteValueW", RegDeleteValue),
    VXTERM_FAULT("CreateFileW", CreateFile),
    VXTERM_FAULT("ReadFile", ReadFile),
    VXTERM_FAULT("WriteFile", WriteFile),
    VXTERM_FAULT("CopyFileW", CopyFile),
    VXTERM_FAULT("DeleteFileW", DeleteFile),
    VXTERM_FAULT("CreateEventW", CreateEvent),
    VXTERM_FAULT("CreateWindowExW", CreateWindow),
    VXTERM_FAULT("RegisterClassW", RegisterClass),
    VXTERM_FAULT("LoadLibraryW", LoadLibrary),
    VXTERM_FAULT("GetFileVersionInfoW", GetFileVersionInfo),
};
#undef VXTERM_FAULT

// Builds the help of the "fail" step from the table, with line breaks that ScenarioStepsHelp later
// indents.
std::string FailHelp() {
    std::string help = "the next CALL fails with ERROR (a number): one of";
    std::string line;
    for (const FaultName& f : kFaults) {
        // Lines hold at most 50 characters. The first three names take 15 + 1 + 14 + 1 + 16 = 47;
        // the fourth would make it 63 and so begins a new line.
        if (!line.empty() && line.size() + 1 + std::strlen(f.name) > 50) {
            help += "\n" + line;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(f.name);
    }
    // The line still being filled has not been added by the loop and goes on here.
    return help + "\n" + line;
}

// ---- Reading arguments ----------------------------------------------------

std::string Rest(std::istringstream& in) {
    // On a stream with nothing left getline fails and rest stays empty, so a missing argument
    // comes back as an empty string.
    std::string rest;
    std::getline(in, rest);
    // Only leading blanks go. Trailing ones stay part of the text, including those between a text
    // and a # comment, and they count when expect-read compares.
    size_t b = rest.find_first_not_of(" \t");
    return b == std::string::npos ? "" : rest.substr(b);
}

// Takes one word and leaves the stream behind it, so that the step's own arguments can be read
// next.
bool Family(std::istringstream& in, StepInput* input, std::string* why) {
    std::string f;
    in >> f;
    const vxsim::ScanKeyRecordInfo* record = vxsim::FindScanKeyRecord(f);
    if (!record) {
        *why = "expected vx3 or vx7";
        return false;
    }
    input->vx7 = record->record == vxsim::ScanKeyRecord::Vx7;
    return true;
}

// Accepts whatever ParseSymbology does and stores the number, so the run needs no second lookup.
bool Symbology(std::istringstream& in, StepInput* input, std::string* why) {
    std::string name;
    in >> name;
    if (!ParseSymbology(name, &input->symbology)) {
        *why = "unknown symbology '" + name + "'";
        return false;
    }
    return true;
}

bool NoArguments(std::istringstream&, const ScenarioContext&, StepInput*, std::string*) {
    // Nothing is read, so words after such a step have no effect.
    return true;
}

// The rest of the line, as it stands (a registry key, a settings folder).
bool RestOfLine(std::istringstream& in, const ScenarioContext&, StepInput* input, std::string*) {
    // May be empty: the steps that use this check take an optional argument.
    input->text = Rest(in);
    return true;
}

// ---- Running --------------------------------------------------------------

// The export's result against what the step expects (1, or expect's RESULT).
bool Expect(const ScenarioContext& c, int32_t got, const std::string& what, std::string* result,
            std::string* why) {
    *result = what + " = " + std::to_string(got);
    // The result line is filled in either way; why is set only on a mismatch, with the same text.
    if (got != c.expected) *why = *result;
    return got == c.expected;
}

// Fetched from the session at each use instead of being kept, so a step works with the exports the
// session holds at that moment.
const Exports& X(ScenarioContext& c) { return c.session.x(); }

// A step that calls one export without arguments and checks its result.
template <auto Export, const char* Name>
bool CallExport(ScenarioContext& c, const StepInput&, std::string* result, std::string* why) {
    // The export is a template argument, which gives each such step its own plain function for the
    // table. A string literal cannot be a template argument, hence the named arrays further down.
    return Expect(c, (X(c).*Export)(), std::string(Name) + "()", result, why);
}

// Reads "expect -1 open" as the wanted result, the inner step's name and that step's own
// arguments. The inner check goes on reading the same stream, so its arguments are checked before
// the script runs just as they would be without expect.
bool CheckExpect(std::istringstream& in, const ScenarioContext& c, StepInput* input,
                 std::string* why) {
    std::string word, inner;
    long long expected = 0;
    in >> word >> inner;
    // A nested expect is refused because the context holds a single expected value, which the
    // inner one would overwrite and then set back to 1.
    if (!ParseNumber(word, &expected) || inner.empty() || Lower(inner) == "expect") {
        *why = "expected RESULT STEP";
        return false;
    }
    input->expected = int32_t(expected);
    input->inner = FindStep(inner);
    if (!input->inner) {
        *why = "unknown step '" + Lower(inner) + "'";
        return false;
    }
    // A StepInput cannot contain another by value, so the inner one sits behind a shared pointer;
    // copies of the line share it.
    auto innerInput = std::make_shared<StepInput>();
    if (!input->inner->check(in, c, innerInput.get(), why)) return false;
    input->innerInput = innerInput;
    return true;
}

bool RunExpect(ScenarioContext& c, const StepInput& input, std::string* result, std::string* why) {
    // Handed over through the context, where Expect reads it. Steps that do not report through
    // Expect, such as pump, run as usual and ignore it.
    c.expected = input.expected;
    const bool ok = input.inner->run(c, *input.innerInput, result, why);
    // Put back whether or not the step passed, since later steps count on 1 being expected.
    c.expected = 1;
    return ok;
}

bool RunIdentity(ScenarioContext& c, const StepInput&, std::string* result, std::string*) {
    // These values show through when an export leaves its output untouched. The exports' own
    // answers are not looked at, and the step cannot fail.
    int32_t os = -1, model = -1, engine = -2;
    X(c).VXBarcodeGetOSVersion(&os);
    X(c).VXBarcodeGetPDAModel(&model);
    X(c).VXBarcodeGetBarcodeModuleType(&engine);
    *result = "os " + std::to_string(os) + ", model " + std::to_string(model) + ", engine " +
              std::to_string(engine);
    return true;
}

bool CheckCallback(std::istringstream& in, const ScenarioContext&, StepInput* input,
                   std::string* why) {
    in >> input->word;
    // Lowered once here, so that the run can compare it directly.
    input->word = Lower(input->word);
    if (input->word != "plain" && input->word != "typed") {
        *why = "expected plain or typed";
        return false;
    }
    return true;
}

bool RunCallback(ScenarioContext& c, const StepInput& input, std::string* result, std::string*) {
    const bool typed = input.word == "typed";
    // Both callback exports answer -1 whatever happens: the result says nothing.
    const int32_t r = c.session.SetCallback(typed);
    *result = std::string(typed ? "VXBarcodeSetCallbackWithType()" : "VXBarcodeSetCallback()") +
              " = " + std::to_string(r);
    return true;
}

bool CheckScanKey(std::istringstream& in, const ScenarioContext&, StepInput* input,
                  std::string* why) {
    if (!Family(in, input, why)) return false;
    // Eight zeros are laid down first, so flags left out count as 0: "scankey vx3 1 2" assigns 1,
    // 2, 0, 0. A vx3 line reads no more than four flags.
    input->numbers.assign(8, 0);
    const int count = input->vx7 ? 8 : 4;
    for (int i = 0; i < count; ++i) {
        long long v = 0;
        std::string word;
        // The end of the line ends the list; it is not an error.
        if (!(in >> word)) break;
        // Each flag must fit a byte, because the run narrows it to uint8_t without a further test.
        if (!ParseNumber(word, &v) || v < 0 || v > 255) {
            *why = "bad flag '" + word + "'";
            return false;
        }
        input->numbers[i] = v;
    }
    return true;
}

bool RunScanKey(ScenarioContext& c, const StepInput& input, std::string* result, std::string* why) {
    // The check decided the family, and each one has its own record type and export; numbers has
    // eight entries in both cases.
    if (input.vx7) {
        VX7_SCANKEY k;
        for (int i = 0; i < 8; ++i) k.bScanKey[i] = uint8_t(input.numbers[i]);
        return Expect(c, X(c).VXBarcodeSetVX7ScanKey(k), "VXBarcodeSetVX7ScanKey()", result, why);
    }
    VX3_SCANKEY k;
    for (int i = 0; i < 4; ++i) k.bScanKey[i] = uint8_t(input.numbers[i]);
    return Expect(c, X(c).VXBarcodeSetVX3ScanKey(k), "VXBarcodeSetVX3ScanKey()", result, why);
}

bool CheckFamily(std::istringstream& in, const ScenarioContext&, StepInput* input,
                 std::string* why) {
    return Family(in, input, why);
}

bool RunGetScanKey(ScenarioContext& c, const StepInput& input, std::string* result,
                   std::string* why) {
    // Both records start as zeros, though only the chosen family's is passed to an export and
    // printed.
    VX7_SCANKEY k7 = {};
    VX3_SCANKEY k3 = {};
    const int32_t r =
        input.vx7 ? X(c).VXBarcodeGetVX7ScanKey(&k7) : X(c).VXBarcodeGetVX3ScanKey(&k3);
    *result = "flags";
    for (int i = 0; i < (input.vx7 ? 8 : 4); ++i)
        *result += " " + std::to_string(input.vx7 ? k7.bScanKey[i] : k3.bScanKey[i]);
    // The flags are reported even on failure. The answer is compared with 1 directly, so an expect
    // in front of this step does not change what passes.
    if (r != 1) *why = "the Get export answered " + std::to_string(r);
    return r == 1;
}

bool CheckKeyOption(std::istringstream& in, const ScenarioContext&, StepInput* input,
                    std::string* why) {
    if (!Family(in, input, why)) return false;
    const int count = input->vx7 ? 8 : 4;
    long long flag = 0, cp = 0, option = 0;
    std::string a, b, c;
    in >> a >> b >> c;
    // The flag becomes an array index in RunKeyOptions, so it must stay below the family's count:
    // 0 to 3 for vx3, 0 to 7 for vx7.
    if (!ParseNumber(a, &flag) || flag < 0 || flag >= count || !ParseNumber(b, &cp) ||
        !ParseNumber(c, &option)) {
        *why = "expected FLAG CODEPAGE OPTION";
        return false;
    }
    // Three numbers here, against none from CheckFamily, is how RunKeyOptions tells setting from
    // showing.
    input->numbers = {flag, cp, option};
    return true;
}

// Reads the family's key options; sets one first when input names it.
bool RunKeyOptions(ScenarioContext& c, const StepInput& input, std::string* result,
                   std::string* why) {
    const int count = input.vx7 ? 8 : 4;
    VX7_KEYOPTIONS o7 = {};
    VX3_KEYOPTIONS o3 = {};
    // The Set export takes the record of the whole family. It is read first and one entry changed,
    // so that the other keys keep their options.
    int32_t r =
        input.vx7 ? X(c).VXBarcodeGetVX7Keyoptions(&o7) : X(c).VXBarcodeGetVX3Keyoptions(&o3);
    // Points into the chosen record, so that a change made through it is part of what the Set
    // export receives.
    KEYOPTION* entries = input.vx7 ? o7.stKeyOption : o3.stKeyOption;
    if (!input.numbers.empty()) {
        entries[input.numbers[0]].dwCodePage = uint32_t(input.numbers[1]);
        entries[input.numbers[0]].dwOption = uint32_t(input.numbers[2]);
        r = input.vx7 ? X(c).VXBarcodeSetVX7Keyoptions(o7) : X(c).VXBarcodeSetVX3Keyoptions(o3);
        return Expect(c, r,
                      input.vx7 ? "VXBarcodeSetVX7Keyoptions()" : "VXBarcodeSetVX3Keyoptions()",
                      result, why);
    }
    *result = "options";
    for (int i = 0; i < count; ++i)
        *result += " " + std::to_string(entries[i].dwCodePage) + "/" + Hex(entries[i].dwOption);
    if (r != 1) *why = "the Get export answered " + std::to_string(r);
    return r == 1;
}

bool CheckKey(std::istringstream& in, const ScenarioContext&, StepInput* input, std::string* why) {
    std::string word;
    long long vk = 0;
    in >> word;
    // Zero is refused along with everything above 255, so the run can narrow the number without
    // losing any of it.
    if (!ParseNumber(word, &vk) || vk <= 0 || vk > 255) {
        *why = "bad key '" + word + "'";
        return false;
    }
    input->numbers = {vk};
    return true;
}

template <bool Press>
bool RunKey(ScenarioContext& c, const StepInput& input, std::string* result, std::string*) {
    const UINT vk = UINT(input.numbers[0]);
    // Press is known when the template is built: one body serves both the press and the release
    // step.
    const bool taken = Press ? vxsim::PressKey(vk) : vxsim::ReleaseKey(vk);
    // The messages get a turn before the step ends. The answer about the hot key was taken
    // beforehand and does not depend on it.
    c.session.Pump(0);
    *result = taken ? "taken by a hot key" : "no hot key holds it";
    return true;
}

bool CheckView(std::istringstream& in, const ScenarioContext&, StepInput* input, std::string* why) {
    std::string head;
    in >> head;
    int id = -1;
    // A name or an id is accepted, and the entry gets the name that belongs to the id, so both
    // spellings give the same entry.
    if (!ParseSymbology(head, &id)) {
        *why = "unknown symbology '" + head + "'";
        return false;
    }
    input->view.kind = vxsim::ViewEntry::Kind::Symbology;
    input->view.symbology = SymbologyName(id);
    // Last to be read, since it takes all that is left of the line, blanks between words included.
    input->view.text = vxsim::ToUtf16(Rest(in));
    return true;
}

bool CheckViewCode(std::istringstream& in, const ScenarioContext&, StepInput* input,
                   std::string* why) {
    std::string head;
    in >> head;
    long long code = 0;
    // Only the form of the number is checked. The code is no symbology id and is not looked up as
    // one.
    if (!ParseNumber(head, &code)) {
        *why = "bad code '" + head + "'";
        return false;
    }
    input->view.kind = vxsim::ViewEntry::Kind::RawCode;
    input->view.rawCode = code;
    input->view.text = vxsim::ToUtf16(Rest(in));
    return true;
}

bool RunView(ScenarioContext&, const StepInput& input, std::string* result, std::string*) {
    // Serves the view, view-code and image steps alike: their checks have already built the whole
    // entry, down to its kind.
    vxsim::PutInView(input.view);
    *result = std::to_string(vxsim::View().size()) + " in view";
    return true;
}

bool CheckImage(std::istringstream& in, const ScenarioContext& c, StepInput* input,
                std::string* why) {
    // The whole rest of the line is the path, so it may contain blanks.
    const std::string path = Rest(in);
    if (path.empty()) {
        *why = "missing PATH";
        return false;
    }
    input->view.kind = vxsim::ViewEntry::Kind::Image;
    // Relative paths start from the script's folder, not the current one: beside /s/a.txt, "p.png"
    // means /s/p.png.
    input->view.imagePath = path[0] == '/' ? path : c.scriptDir + "/" + path;
    // A picture the engines could not read would only give no read. Decoded
    // once, while the script is checked; the run trusts that.
    std::string unreadable;
    if (ReadablePicture(input->view.imagePath, &unreadable)) return true;
    *why = "unreadable picture " + unreadable;
    return false;
}

bool CheckLabel(std::istringstream& in, const ScenarioContext&, StepInput* input,
                std::string* why) {
    in >> input->word;
    int id = -1;
    // A known symbology is replaced by its name; any other word stays as written, and WriteLabel
    // decides whether it can draw it.
    if (ParseSymbology(input->word, &id)) input->word = SymbologyName(id);
    input->text = Rest(in);
    // Checked by drawing it aside: the image gets its picture when the step runs.
    const std::string scratch = CheckPicturePath();
    std::string error;
    const bool drawn = WriteLabel(input->word, input->text, scratch, &error);
    // Removed after a failed drawing too, as part of the file may have been written.
    std::remove(scratch.c_str());
    if (!drawn) *why = error;
    return drawn;
}

bool RunLabel(ScenarioContext&, const StepInput& input, std::string* result, std::string* why) {
    vxsim::ViewEntry entry;
    entry.kind = vxsim::ViewEntry::Kind::Image;
    // Numbered by the entries already in view: with two there, the next label becomes label-2.png.
    // After clear-view the numbers start at 0 again and names are reused.
    entry.imagePath =
        vxsim::TerminalDir() + "/label-" + std::to_string(vxsim::View().size()) + ".png";
    // Drawn before it enters the view, so a failure leaves the view as it was.
    if (!WriteLabel(input.word, input.text, entry.imagePath, why)) return false;
    vxsim::PutInView(entry);
    *result = std::to_string(vxsim::View().size()) + " in view";
    return true;
}

bool RunClearView(ScenarioContext&, const StepInput&, std::string* result, std::string*) {
    vxsim::ClearView();
    *result = "view empty";
    return true;
}

bool CheckPump(std::istringstream& in, const ScenarioContext&, StepInput* input, std::string* why) {
    std::string word;
    long long ms = 0;
    in >> word;
    // Ten minutes at most, which also fits the unsigned that Pump takes.
    if (!ParseNumber(word, &ms) || ms < 0 || ms > 600000) {
        *why = "bad duration '" + word + "'";
        return false;
    }
    input->numbers = {ms};
    return true;
}

bool RunPump(ScenarioContext& c, const StepInput& input, std::string* result, std::string*) {
    // Reads that arrive meanwhile are counted in the result but not taken; that is left to
    // expect-read.
    c.session.Pump(unsigned(input.numbers[0]));
    *result = std::to_string(ReadsWaiting(c)) + " read(s) waiting";
    return true;
}

bool CheckSymbology(std::istringstream& in, const ScenarioContext&, StepInput* input,
                    std::string* why) {
    return Symbology(in, input, why);
}

template <int32_t Enable>
bool RunEnable(ScenarioContext& c, const StepInput& input, std::string* result, std::string* why) {
    // Enable is 1 or 0 from the template argument, passed on as the export's new state.
    return Expect(c, X(c).VXBarcodeSetSymbologyEnable(input.symbology, Enable),
                  "VXBarcodeSetSymbologyEnable(" + SymbologyName(input.symbology) + ")", result,
                  why);
}

bool RunSymbology(ScenarioContext& c, const StepInput& input, std::string* result, std::string*) {
    int32_t state = -1;
    // The state means something only when the export answers 1; otherwise its answer is shown in
    // place of on or off. The step itself passes in both cases.
    const int32_t r = X(c).VXBarcodeGetSymbologyEnable(input.symbology, &state);
    *result = SymbologyName(input.symbology) +
              (r == 1 ? (state ? " on" : " off") : " unknown (" + std::to_string(r) + ")");
    return true;
}

bool CheckScanner(std::istringstream& in, const ScenarioContext&, StepInput* input,
                  std::string* why) {
    in >> input->word;
    input->word = Lower(input->word);
    if (input->word != "on" && input->word != "off") {
        *why = "expected on or off";
        return false;
    }
    return true;
}

bool RunScanner(ScenarioContext& c, const StepInput& input, std::string* result, std::string* why) {
    // The check let only "on" and "off" through, so whatever is not "on" here is "off".
    return Expect(c, X(c).VXBarcodeSetEnable(input.word == "on" ? 1 : 0), "VXBarcodeSetEnable()",
                  result, why);
}

bool CheckExpectRead(std::istringstream& in, const ScenarioContext&, StepInput* input,
                     std::string* why) {
    in >> input->word;
    // May be empty, which expects a read without text.
    input->text = Rest(in);
    // With "-" no symbology is looked up, and the run skips that comparison. A missing word is
    // refused.
    if (input->word.empty() ||
        (input->word != "-" && !ParseSymbology(input->word, &input->symbology))) {
        *why = "unknown symbology '" + input->word + "'";
        return false;
    }
    return true;
}

bool RunExpectRead(ScenarioContext& c, const StepInput& input, std::string* result,
                   std::string* why) {
    // Asking for the count first also moves readsTaken past dropped reads, which the index below
    // depends on.
    if (ReadsWaiting(c) == 0) {
        *why = "no read arrived";
        return false;
    }
    // The running number less the dropped count is the place in the kept list: with 6 taken and 4
    // dropped it is entry 2. The read counts as taken even if the comparisons below fail, so the
    // next expect-read looks at the one after it.
    const Read read = c.session.reads()[c.readsTaken++ - c.session.readsDropped()];
    *result = "\"" + vxsim::ToUtf8(read.text) + "\" symbology " + std::to_string(read.symbology) +
              " (" + SymbologyName(read.symbology) + ")";
    if (input.word != "-" && input.symbology != read.symbology) {
        *why = "expected symbology " + input.word + ", got " + *result;
        return false;
    }
    // Compared as UTF-8, character for character, with no trimming and no folding of case.
    if (vxsim::ToUtf8(read.text) != input.text) {
        *why = "expected \"" + input.text + "\", got " + *result;
        return false;
    }
    return true;
}

bool RunExpectNoRead(ScenarioContext& c, const StepInput&, std::string* result, std::string* why) {
    // Looks without taking, so a read that fails this step is still there for a later expect-read.
    const size_t waiting = ReadsWaiting(c);
    *result = std::to_string(waiting) + " read(s) waiting";
    if (waiting) *why = *result;
    return waiting == 0;
}

template <bool Fetch>
bool RunSettings(ScenarioContext& c, const StepInput& input, std::string* result,
                 std::string* why) {
    // Kept in a variable because arg points into it and must stay valid through the call.
    const std::u16string wide = vxsim::ToUtf16(input.text);
    // A step without a folder passes a null pointer, not an empty string.
    const VX_WCHAR* arg = input.text.empty() ? nullptr : Wide(wide);
    return Expect(
        c, Fetch ? X(c).VXBarcodeGetBarcodeSetting(arg) : X(c).VXBarcodeSetBarcodeSetting(arg),
        Fetch ? "VXBarcodeGetBarcodeSetting()" : "VXBarcodeSetBarcodeSetting()", result, why);
}

bool RunRegistry(ScenarioContext&, const StepInput& input, std::string* result, std::string* why) {
    HKEY key = nullptr;
    // The converted key name is a temporary that lives until this whole condition is evaluated,
    // long enough for the call.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(vxsim::ToUtf16(input.text)), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        *why = "no key '" + input.text + "'";
        return false;
    }
    std::string dump;
    // The dump starts from the key as the script spelled it, so the printed paths are relative to
    // the local machine root.
    DumpKey(key, input.text, &dump);
    RegCloseKey(key);
    *result = "\n" + dump;
    // DumpKey ends each line with a line break; the last one is taken off the result.
    if (!result->empty() && result->back() == '\n') result->pop_back();
    return true;
}

bool CheckFail(std::istringstream& in, const ScenarioContext&, StepInput* input, std::string* why) {
    std::string code;
    in >> input->word >> code;
#ifdef _WIN32
    (void)input;
    *why = "fail is not offered on Windows";
    return false;
#else
    // Stays null unless a table entry matches, which is how an unknown call is told apart.
    const FaultName* fault = nullptr;
    for (const FaultName& f : kFaults)
        if (Lower(input->word) == Lower(f.name)) fault = &f;
    if (!fault) {
        *why = "unknown call '" + input->word + "' (see vxterm run --help)";
        return false;
    }
    long long error = 0;
    // The number becomes a DWORD in the run, so it must lie between 0 and 0xFFFFFFFF.
    if (!ParseNumber(code, &error) || error < 0 || error > 0xFFFFFFFFll) {
        *why = "expected CALL ERROR (ERROR a number)";
        return false;
    }
    input->fault = fault->fault;
    input->numbers = {error};
    return true;
#endif
}

bool RunFail(ScenarioContext&, const StepInput& input, std::string* result, std::string*) {
#ifdef _WIN32
    (void)input;
    (void)result;
    // CheckFail refuses the step on Windows, so a checked script does not get here; the function
    // exists there for the table's sake.
    return false;
#else
    // Only arms the failure; the call it hits is made by a later step, which then shows the
    // effect.
    vxsim::FailNext(vxsim::Fault(input.fault), DWORD(input.numbers[0]));
    *result = "the next " + input.word + " fails with " + std::to_string(input.numbers[0]);
    return true;
#endif
}

// The export names CallExport reports.
constexpr char kOpen[] = "VXBarcodeOpen";
constexpr char kClose[] = "VXBarcodeClose";
constexpr char kScanStart[] = "VXBarcodeScanStart";
constexpr char kScanStop[] = "VXBarcodeScanStop";
constexpr char kAllEnable[] = "VXBarcodeSetSymbologyAllEnable";
constexpr char kAllDisable[] = "VXBarcodeSetSymbologyAllDisable";

}  // namespace

// The table is built at the first call and does not change afterwards, so pointers from FindStep
// stay valid. Order matters: a step with empty help shares the line of the step before it in
// ScenarioStepsHelp, so such pairs must stay together.
const std::vector<ScenarioStep>& ScenarioSteps() {
    static const std::vector<ScenarioStep> kSteps = {
        {"open", "", "VXBarcodeOpen / VXBarcodeClose (expects 1)", NoArguments,
         CallExport<&Exports::VXBarcodeOpen, kOpen>},
        {"close", "", "", NoArguments, CallExport<&Exports::VXBarcodeClose, kClose>},
        {"expect", "RESULT STEP ...", "run STEP expecting the export to answer RESULT", CheckExpect,
         RunExpect},
        {"identity", "", "the release, model and engine the library found", NoArguments,
         RunIdentity},
        {"callback", "plain|typed", "set the read callback", CheckCallback, RunCallback},
        {"scankey", "vx3|vx7 F0 F1 ...", "assign scan keys (one flag per key)", CheckScanKey,
         RunScanKey},
        {"get-scankey", "vx3|vx7", "show the scan keys in the registry", CheckFamily,
         RunGetScanKey},
        {"keyoption", "vx3|vx7 FLAG CODEPAGE OPTION", "set one key's option", CheckKeyOption,
         RunKeyOptions},
        {"get-keyoptions", "vx3|vx7", "show the key options", CheckFamily, RunKeyOptions},
        {"press", "KEY", "the simulated keyboard (KEY e.g. 0xD0)", CheckKey, RunKey<true>},
        {"release", "KEY", "", CheckKey, RunKey<false>},
        {"view", "SYMBOLOGY TEXT", "put a printed barcode in view", CheckView, RunView},
        {"view-code", "CODE TEXT", "put a barcode with the engine's raw code in view",
         CheckViewCode, RunView},
        {"image", "PATH", "put a picture in view (PATH relative to SCRIPT)", CheckImage, RunView},
        {"label", "SYMBOLOGY TEXT", "draw a label picture and put it in view", CheckLabel,
         RunLabel},
        {"clear-view", "", "empty the view", NoArguments, RunClearView},
        {"pump", "MS", "dispatch messages for MS milliseconds", CheckPump, RunPump},
        {"scan-start", "", "VXBarcodeScanStart / VXBarcodeScanStop", NoArguments,
         CallExport<&Exports::VXBarcodeScanStart, kScanStart>},
        {"scan-stop", "", "", NoArguments, CallExport<&Exports::VXBarcodeScanStop, kScanStop>},
        {"enable", "SYM", "switch a symbology (name or id)", CheckSymbology, RunEnable<1>},
        {"disable", "SYM", "", CheckSymbology, RunEnable<0>},
        {"enable-all", "", "switch every symbology", NoArguments,
         CallExport<&Exports::VXBarcodeSetSymbologyAllEnable, kAllEnable>},
        {"disable-all", "", "", NoArguments,
         CallExport<&Exports::VXBarcodeSetSymbologyAllDisable, kAllDisable>},
        {"symbology", "SYM", "show a symbology's state", CheckSymbology, RunSymbology},
        {"scanner", "on|off", "VXBarcodeSetEnable", CheckScanner, RunScanner},
        {"expect-read", "SYM|- TEXT", "the next read has this symbology ('-' any) and text",
         CheckExpectRead, RunExpectRead},
        {"expect-no-read", "", "no read is waiting", NoArguments, RunExpectNoRead},
        {"fetch-settings", "[FOLDER]", "VXBarcodeGetBarcodeSetting", RestOfLine, RunSettings<true>},
        {"return-settings", "[FOLDER]", "VXBarcodeSetBarcodeSetting", RestOfLine,
         RunSettings<false>},
        {"registry", "[KEY]", "show the registry below KEY", RestOfLine, RunRegistry},
        {"fail", "CALL ERROR", FailHelp(), CheckFail, RunFail},
    };
    return kSteps;
}

std::vector<std::string> FailCalls() {
    std::vector<std::string> names;
    for (const FaultName& f : kFaults) names.push_back(f.name);
    return names;
}

const ScenarioStep* FindStep(const std::string& name) {
    // Only the script's word is lowered, so names in the table must be in lower case or they would
    // not be found.
    const std::string lower = Lower(name);
    for (const ScenarioStep& step : ScenarioSteps())
        if (lower == step.name) return &step;
    return nullptr;
}

std::string ScenarioStepsHelp() {
    constexpr size_t kColumn = 36;  // where the help of a step begins
    std::string text;
    const std::vector<ScenarioStep>& steps = ScenarioSteps();
    for (size_t i = 0; i < steps.size();) {
        // A step, and the steps after it that share its help.
        std::string left = "  ";
        size_t j = i;
        // The first step is taken whatever its help is, and those behind it join while theirs is
        // empty: "open" and "close" become "  open | close".
        do {
            left += std::string(j > i ? " | " : "") + steps[j].name +
                    (*steps[j].arguments ? std::string(" ") + steps[j].arguments : "");
            ++j;
        } while (j < steps.size() && steps[j].help.empty());
        // Pads to the help column when at least two blanks fit. "  open | close" has 14 characters
        // and gets 22 more; the keyoption entry has 40, already too many, and gets three.
        left += left.size() + 2 <= kColumn ? std::string(kColumn - left.size(), ' ') : "   ";
        std::string help = steps[i].help;
        // Indents the further lines of a help text to the same column. Each round moves past the
        // line break and the 36 blanks just put in, 37 characters in all.
        for (size_t nl = 0; (nl = help.find('\n', nl)) != std::string::npos; nl += kColumn + 1)
            help.insert(nl + 1, kColumn, ' ');
        text += left + help + "\n";
        // Goes on behind the whole group, so that the joined steps do not appear a second time.
        i = j;
    }
    return text;
}

bool CheckScenarioLine(const std::string& text, const ScenarioContext& context, ScenarioLine* line,
                       std::string* why) {
    std::string code = text;
    // A # begins a comment wherever it stands, so a text argument cannot contain one: "pump 50 #
    // settle" is read as "pump 50 ".
    const size_t hash = code.find('#');
    if (hash != std::string::npos) code.erase(hash);
    std::istringstream in(code);
    std::string name;
    // A step left null with a true answer marks a blank or comment line. The input is cleared as
    // well, so that a reused line carries nothing over.
    line->step = nullptr;
    line->input = StepInput();
    if (!(in >> name)) return true;
    line->step = FindStep(name);
    if (!line->step) {
        *why = "unknown step '" + Lower(name) + "'";
        return false;
    }
    // The stream now stands behind the step's name, where each check expects to begin.
    return line->step->check(in, context, &line->input, why);
}

bool RunScenarioLine(ScenarioContext& context, const ScenarioLine& line, std::string* result,
                     std::string* why) {
    // The line must have passed CheckScenarioLine and name a step: one that is blank or only a
    // comment has a null step and must not be passed here.
    return line.step->run(context, line.input, result, why);
}

}  // namespace vxterm
