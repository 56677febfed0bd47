// The six engine libraries loaded through the platform's loader: their
// exports, version blocks, state, journal, reads posted from the view, and the
// terminal's engine faults.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine_entries.h"
#include "platform/control.h"
#include "platform/windows.h"
#include "vx_test.h"

namespace {

// Carries the symbology code in wParam and a pointer to the text in lParam. It must equal the
// number the engines post; otherwise the reads fall through to DefWindowProcW and g_reads stays
// empty.
#define WM_QZSCANNER_READBARCODE 0x0464

using namespace vxengines;

// Names without their prefix; ExpectedExports puts the library's own in front, so "Open" becomes
// "QZScannerOpen" or "QZImagerOpen".
const char* const kCommonEntries[] = {
    "Open",           "Close",        "SetWindow",    "ScanStart",    "ScanStop",
    "SetReceiveType", "SetSoundType", "GetSoundType", "SetSoundPath", "GetSoundPath"};

// What one engine library must export. The symbology entries are written out in full because their
// spelling differs between libraries, as in SetAllEnable, SetSymboleAllEnable and
// SetALLSymboleEnable; timeOut tells whether the SetTimeOut and GetTimeOut pair is expected as
// well.
struct Library {
    const char* file;
    const char* prefix;
    bool timeOut;
    std::vector<std::string> symbologyEntries;
};

const Library kLibraries[] = {
    {"QZ_Barcode1D.dll",
     "QZScanner",
     true,
     {"QZScannerSetEnable", "QZScannerIsEnable", "QZScannerSetAllEnable",
      "QZScannerSetAllDisable"}},
    {"QZ_Barcode1D_N4313.dll",
     "QZScanner",
     true,
     {"QZScannerSetSymboleEnable", "QZScannerGetSymboleEnable", "QZScannerSetALLSymboleEnable"}},
    {"QZ_Barcode2D.dll",
     "QZImager",
     true,
     {"QZImagerSetEnable", "QZImagerIsEnable", "QZImagerSetAllEnable", "QZImagerSetAllDisable"}},
    {"QZ_Barcode2D_GEN6.dll",
     "QZImager",
     true,
     {"QZImagerSetSymboleEnable", "QZImagerGetSymboleEnable"}},
    {"QZ_Barcode2D_SE4500.dll",
     "QZImager",
     true,
     {"QZImagerSetSymboleEnable", "QZImagerGetSymboleEnable", "QZImagerSetSymboleAllEnable",
      "QZImagerSetSymboleAllDisable"}},
    {"QZ_Barcode2D_EX25.dll",
     "QZImager",
     false,
     {"QZImagerSetSymboleEnable", "QZImagerGetSymboleEnable", "QZImagerSetALLSymboleEnable"}},
};

// Joins the three sources of names. QZ_Barcode2D_EX25.dll gets 10 common and 3 symbology names, 13
// in all; QZ_Barcode2D_SE4500.dll gets 10, 4 and the 2 time-out entries, 16 in all.
std::set<std::string> ExpectedExports(const Library& library) {
    std::set<std::string> names(library.symbologyEntries.begin(), library.symbologyEntries.end());
    for (const char* entry : kCommonEntries) names.insert(std::string(library.prefix) + entry);
    if (library.timeOut) {
        names.insert(std::string(library.prefix) + "SetTimeOut");
        names.insert(std::string(library.prefix) + "GetTimeOut");
    }
    return names;
}

// The functions and objects the shared object exports, as the dynamic symbol
// table lists them (the linker's own section markers left out).
std::set<std::string> DynamicExports(const std::string& hostPath) {
    static const std::set<std::string> kLinkerSymbols = {"_init", "_fini", "__bss_start", "_edata",
                                                         "_end"};
    std::set<std::string> names;
    std::string command = "nm -D --defined-only '" + hostPath + "'";
    FILE* pipe = popen(command.c_str(), "r");
    // An empty set, here or when nm prints nothing, cannot equal the expected names, so a failure
    // of the tool shows up as a failed comparison rather than a pass.
    if (pipe == nullptr) return names;
    char line[512];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        char address[64], type[8], name[400];
        // Each width is one less than its buffer, leaving room for the terminator. A line without
        // all three fields is skipped.
        if (sscanf(line, "%63s %7s %399s", address, type, name) == 3 &&
            kLinkerSymbols.count(name) == 0) {
            names.insert(name);
        }
    }
    pclose(pipe);
    return names;
}

// Reads posted to the test window.
std::vector<std::pair<WPARAM, std::u16string>> g_reads;

LRESULT CALLBACK ReadWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_QZSCANNER_READBARCODE) {
        // The text is copied while the message is being dispatched, so g_reads stays valid
        // whatever becomes of the posted pointer afterwards.
        g_reads.emplace_back(wParam, reinterpret_cast<const WCHAR*>(lParam));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Gives each test a terminal of its own with the default profile, in a temporary directory. A test
// loads one engine at a time through Load, calls it through Entry, and finds the reads of a scan
// in g_reads.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is global and would otherwise carry the reads of the test before.
        g_reads.clear();
        std::string error;
        ASSERT_TRUE(vxsim::CreateTerminal(m_dir.path(), vxsim::Profile(), &error)) << error;
        ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
    }
    // Unloads the engine first, then ends the process, then stops the terminal. A test that frees
    // the library itself must set m_module to null or call Load again, or the old handle would be
    // freed twice.
    void TearDown() override {
        if (m_module != nullptr) FreeLibrary(m_module);
        vxsim::EndProcess();
        vxsim::StopTerminal();
    }

    // Overwrites m_module without freeing it, so a library loaded earlier must be released first.
    // Clearing the journal last leaves it holding just the calls made after the load.
    void Load(const char* file) {
        m_file = file;
        m_module = LoadLibraryW(vxsim::ToUtf16(file).c_str());
        ASSERT_NE(m_module, nullptr) << file << ": error " << GetLastError();
        vxsim::ClearJournal();
    }
    template <class F>
    F Entry(const std::string& name) {
        FARPROC address = GetProcAddressW(m_module, vxsim::ToUtf16(name).c_str());
        EXPECT_NE(address, nullptr) << m_file << " lacks " << name;
        return reinterpret_cast<F>(reinterpret_cast<void*>(address));
    }
    // May be called repeatedly in one test: registering the class again fails, but the class from
    // the first call is still there, so that result is ignored and only the window is checked.
    HWND ReadWindow() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ReadWindowProc;
        wc.lpszClassName = u"EngineTestReads";
        RegisterClassW(&wc);
        HWND hwnd = CreateWindowExW(0, u"EngineTestReads", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                    nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }
    // Opens the engine, hands it the window, starts a scan and dispatches the
    // reads; answers the scan's result.
    int Scan(const std::string& prefix) {
        HWND hwnd = ReadWindow();
        Entry<EntryDword>(prefix + "Open")(0);
        EXPECT_EQ(Entry<EntryHwnd>(prefix + "SetWindow")(hwnd), 1);
        int result = Entry<EntryDword>(prefix + "ScanStart")(0);
        // The reads are posted, not sent, so they reach g_reads only when the queue is pumped.
        vxtest::PumpMessages();
        return result;
    }
    // The view belongs to the terminal, not to an engine: entries can be put in before a library
    // is loaded and stay there when it is unloaded.
    static void PutSymbology(const char* name, const char16_t* text) {
        vxsim::ViewEntry entry;
        entry.kind = vxsim::ViewEntry::Kind::Symbology;
        entry.symbology = name;
        entry.text = text;
        vxsim::PutInView(entry);
    }

    vxtest::TempDir m_dir{"vxengine"};
    std::string m_file;
    HMODULE m_module = nullptr;
};

TEST_F(EngineTest, EachLibraryExportsExactlyItsFamilyAndCarriesItsVersion) {
    for (const Library& library : kLibraries) {
        SCOPED_TRACE(library.file);
        std::string hostPath = vxsim::PlatformLibraryDir() + "/" + library.file;
        std::set<std::string> expected = ExpectedExports(library);
        // Comparing whole sets catches an extra export as well as a missing one.
        EXPECT_EQ(DynamicExports(hostPath), expected);

        WORD version[4] = {};
        ASSERT_TRUE(vxsim::ReadVersion(hostPath, version));
        EXPECT_EQ(std::vector<WORD>(version, version + 4), (std::vector<WORD>{1, 0, 0, 30}));

        Load(library.file);
        // The symbol table was read from the file; this asks the platform's loader for the same
        // names.
        for (const std::string& name : expected) {
            EXPECT_NE(GetProcAddressW(m_module, vxsim::ToUtf16(name).c_str()), nullptr) << name;
        }
        FreeLibrary(m_module);
        m_module = nullptr;
    }
}

TEST_F(EngineTest, GeneralSettingsRoundTrip) {
    Load("QZ_Barcode2D.dll");
    int32_t value = 0;
    EXPECT_EQ(Entry<EntryArg>("QZImagerGetTimeOut")(reinterpret_cast<INT_PTR>(&value)), 1);
    // The time-out a freshly loaded engine starts with.
    EXPECT_EQ(value, 3000);
    EXPECT_EQ(Entry<EntryArg>("QZImagerSetTimeOut")(5000), 1);
    EXPECT_EQ(Entry<EntryArg>("QZImagerGetTimeOut")(reinterpret_cast<INT_PTR>(&value)), 1);
    EXPECT_EQ(value, 5000);
    // A null destination is refused.
    EXPECT_EQ(Entry<EntryArg>("QZImagerGetTimeOut")(0), -1);

    int32_t first = -7, second = -7;
    EXPECT_EQ(Entry<EntryArg2>("QZImagerSetSoundType")(2, 3), 1);
    EXPECT_EQ(Entry<EntryArg2>("QZImagerGetSoundType")(reinterpret_cast<INT_PTR>(&first),
                                                       reinterpret_cast<INT_PTR>(&second)),
              1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 3);

    const char16_t* path = u"\\Nand\\QZApp\\QZ_Barcode.wav";
    EXPECT_EQ(Entry<EntryArg2>("QZImagerSetSoundPath")(1, reinterpret_cast<INT_PTR>(path)), 1);
    WCHAR buffer[MAX_PATH];
    // Filled with a nonzero pattern, so that a terminator found later must have been written by
    // the engine.
    std::fill(std::begin(buffer), std::end(buffer), u'\xbdbd');
    EXPECT_EQ(Entry<EntryArg2>("QZImagerGetSoundPath")(1, reinterpret_cast<INT_PTR>(buffer)), 1);
    EXPECT_EQ(std::u16string(buffer), path);
    // Another kind of sound has no path of its own.
    EXPECT_EQ(Entry<EntryArg2>("QZImagerGetSoundPath")(2, reinterpret_cast<INT_PTR>(buffer)), 1);
    EXPECT_EQ(buffer[0], u'\0');
    // A path that does not fit MAX_PATH (or is not terminated within it) is
    // refused and the kept one stays.
    std::u16string tooLong(MAX_PATH, u'a');
    EXPECT_EQ(
        Entry<EntryArg2>("QZImagerSetSoundPath")(1, reinterpret_cast<INT_PTR>(tooLong.c_str())),
        -1);
    EXPECT_EQ(Entry<EntryArg2>("QZImagerGetSoundPath")(1, reinterpret_cast<INT_PTR>(buffer)), 1);
    EXPECT_EQ(std::u16string(buffer), path);
    EXPECT_EQ(Entry<EntryHwnd>("QZImagerSetWindow")(nullptr), -1);
}

TEST_F(EngineTest, CodeFlagsRoundTripAsGiven) {
    // Codes belong to each library: 20 is unknown to QZ_Barcode1D.dll, yet other engines use it
    // for EAN13. Each row therefore brings its own known and unknown code.
    struct Case {
        const char* file;
        const char* set;
        const char* get;
        int code;     // a code the engine knows
        int unknown;  // a code it does not
    };
    const Case cases[] = {
        {"QZ_Barcode1D.dll", "QZScannerSetEnable", "QZScannerIsEnable", 22, 20},
        {"QZ_Barcode2D.dll", "QZImagerSetEnable", "QZImagerIsEnable", 39, 48},
        {"QZ_Barcode1D_N4313.dll", "QZScannerSetSymboleEnable", "QZScannerGetSymboleEnable", 115,
         1},
        {"QZ_Barcode2D_EX25.dll", "QZImagerSetSymboleEnable", "QZImagerGetSymboleEnable", 114, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Load(c.file);
        int state = -7;
        EXPECT_EQ(Entry<EntryCodeState>(c.get)(c.code, &state), 1);
        EXPECT_EQ(state, 1);  // every symbology starts switched on
        // A flag of 2 must come back as 2: the engine keeps the number given and does not reduce
        // it to on or off.
        EXPECT_EQ(Entry<EntryCodeFlag>(c.set)(c.code, 2), 1);
        EXPECT_EQ(Entry<EntryCodeState>(c.get)(c.code, &state), 1);
        EXPECT_EQ(state, 2);
        EXPECT_EQ(Entry<EntryCodeFlag>(c.set)(c.code, 0), 1);
        EXPECT_EQ(Entry<EntryCodeState>(c.get)(c.code, &state), 1);
        EXPECT_EQ(state, 0);

        // Reset to a value no engine gives here, to show that a refused query leaves the caller's
        // variable alone.
        state = -7;
        EXPECT_EQ(Entry<EntryCodeFlag>(c.set)(c.unknown, 1), -1);
        EXPECT_EQ(Entry<EntryCodeState>(c.get)(c.unknown, &state), -1);
        EXPECT_EQ(state, -7);
        FreeLibrary(m_module);
        m_module = nullptr;
    }
}

TEST_F(EngineTest, AllAtOnceSwitchesEveryCode) {
    Load("QZ_Barcode1D.dll");
    int state = -7;
    // Off and on are read back through two different codes, 144 and 1, so an entry that handled
    // only one code would be noticed.
    EXPECT_EQ(Entry<EntryVoid>("QZScannerSetAllDisable")(), 1);
    EXPECT_EQ(Entry<EntryCodeState>("QZScannerIsEnable")(144, &state), 1);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(Entry<EntryVoid>("QZScannerSetAllEnable")(), 1);
    EXPECT_EQ(Entry<EntryCodeState>("QZScannerIsEnable")(1, &state), 1);
    EXPECT_EQ(state, 1);
    // The handle need not be set to null here, as the next Load replaces it.
    FreeLibrary(m_module);

    Load("QZ_Barcode2D_EX25.dll");
    // This engine has one entry with an argument where the 1D engine has a pair: 0 switches
    // everything off.
    EXPECT_EQ(Entry<EntryAll>("QZImagerSetALLSymboleEnable")(0), 1);
    EXPECT_EQ(Entry<EntryCodeState>("QZImagerGetSymboleEnable")(113, &state), 1);
    EXPECT_EQ(state, 0);
    // Only 1 and 0 mean something; another value changes nothing.
    EXPECT_EQ(Entry<EntryAll>("QZImagerSetALLSymboleEnable")(2), -1);
    EXPECT_EQ(Entry<EntryCodeState>("QZImagerGetSymboleEnable")(113, &state), 1);
    EXPECT_EQ(state, 0);
}

// The engine library really unloads: a second load starts from a fresh engine.
TEST_F(EngineTest, AReloadedEngineStartsFresh) {
    Load("QZ_Barcode1D.dll");
    EXPECT_EQ(Entry<EntryVoid>("QZScannerSetAllDisable")(), 1);
    ASSERT_TRUE(FreeLibrary(m_module));
    m_module = nullptr;
    // The module must be gone from the process; if it stayed mapped, the second load would find
    // the state left by the first.
    for (const vxsim::ModuleInfo& module : vxsim::Modules()) {
        EXPECT_EQ(module.hostPath.find("QZ_Barcode1D.dll"), std::string::npos) << module.hostPath;
    }
    Load("QZ_Barcode1D.dll");
    int state = -7;
    EXPECT_EQ(Entry<EntryCodeState>("QZScannerIsEnable")(1, &state), 1);
    // Back to the starting value, although everything was switched off before the unload.
    EXPECT_EQ(state, 1);
}

TEST_F(EngineTest, FlagRecordsRoundTrip) {
    Load("QZ_Barcode2D_GEN6.dll");
    Gen6Flags gen6;
    // With this pattern in place, the check for 1 in all 47 words passes only if the engine wrote
    // each of them.
    std::fill(std::begin(gen6.words), std::end(gen6.words), 0xdeadbeefu);
    EXPECT_EQ(Entry<EntryGen6Get>("QZImagerGetSymboleEnable")(&gen6), 1);
    EXPECT_TRUE(
        std::all_of(std::begin(gen6.words), std::end(gen6.words), [](DWORD w) { return w == 1; }));
    gen6.words[21] = 0;
    EXPECT_EQ(Entry<EntryGen6Set>("QZImagerSetSymboleEnable")(gen6), 1);
    Gen6Flags back = {};
    EXPECT_EQ(Entry<EntryGen6Get>("QZImagerGetSymboleEnable")(&back), 1);
    // The record is an array of DWORDs without padding, so comparing its bytes compares exactly
    // its words.
    EXPECT_EQ(std::memcmp(&back, &gen6, sizeof(gen6)), 0);
    FreeLibrary(m_module);

    Load("QZ_Barcode2D_SE4500.dll");
    Se4500Flags se;
    EXPECT_EQ(Entry<EntryVoid>("QZImagerSetSymboleAllDisable")(), 1);
    EXPECT_EQ(Entry<EntrySe4500Get>("QZImagerGetSymboleEnable")(&se), 1);
    EXPECT_TRUE(
        std::all_of(std::begin(se.words), std::end(se.words), [](DWORD w) { return w == 0; }));
    // The first and last words are changed, which would reveal a record cut short or shifted. The
    // 7 shows that a word is kept as given, like the code flags.
    se.words[0] = 1;
    se.words[41] = 7;
    EXPECT_EQ(Entry<EntrySe4500Set>("QZImagerSetSymboleEnable")(se), 1);
    Se4500Flags seBack = {};
    EXPECT_EQ(Entry<EntrySe4500Get>("QZImagerGetSymboleEnable")(&seBack), 1);
    EXPECT_EQ(std::memcmp(&seBack, &se, sizeof(se)), 0);
    EXPECT_EQ(Entry<EntryVoid>("QZImagerSetSymboleAllEnable")(), 1);
    EXPECT_EQ(Entry<EntrySe4500Get>("QZImagerGetSymboleEnable")(&seBack), 1);
    // The last word held 7 before, so the 1 shows that switching all on overwrites values set one
    // by one.
    EXPECT_EQ(seBack.words[41], 1u);
}

TEST_F(EngineTest, EveryCallIsJournaled) {
    Load("QZ_Barcode2D_GEN6.dll");
    Entry<EntryDword>("QZImagerSetReceiveType")(0);
    Entry<EntryDword>("QZImagerOpen")(0);
    Entry<EntryArg2>("QZImagerSetSoundType")(1, 1);
    Gen6Flags flags = {};
    // Only the last word is set, so the journal must hold the record to its end to show it.
    flags.words[46] = 1;
    Entry<EntryGen6Set>("QZImagerSetSymboleEnable")(flags);
    Entry<EntryVoid>("QZImagerScanStop")();

    std::vector<vxsim::JournalEntry> journal = vxsim::Journal();
    ASSERT_EQ(journal.size(), 5u);
    for (const vxsim::JournalEntry& line : journal)
        EXPECT_EQ(line.library, "QZ_Barcode2D_GEN6.dll");
    EXPECT_EQ(
        vxtest::JournalNames(),
        (std::vector<std::string>{"QZImagerSetReceiveType", "QZImagerOpen", "QZImagerSetSoundType",
                                  "QZImagerSetSymboleEnable", "QZImagerScanStop"}));
    // Plain arguments are logged in args, while a flag record passed by value goes to words, one
    // element per DWORD. A call without arguments still gets an entry, with args empty.
    EXPECT_EQ(journal[1].args, std::vector<int64_t>{0});
    EXPECT_EQ(journal[1].result, 1);
    EXPECT_EQ(journal[2].args, (std::vector<int64_t>{1, 1}));
    ASSERT_EQ(journal[3].words.size(), 47u);
    EXPECT_EQ(journal[3].words[46], 1u);
    EXPECT_EQ(journal[3].words[0], 0u);
    EXPECT_TRUE(journal[4].args.empty());
}

TEST_F(EngineTest, ScanPostsOneReadPerBarcodeInView) {
    // The same barcode arrives under different codes: EAN13 is 11 from QZ_Barcode1D.dll, 10 from
    // the GEN6 library and 20 from the other four.
    struct Case {
        const char* file;
        const char* prefix;
        WPARAM ean13;
        WPARAM code128;
    };
    const Case cases[] = {
        {"QZ_Barcode1D.dll", "QZScanner", 11, 3},
        {"QZ_Barcode1D_N4313.dll", "QZScanner", 20, 9},
        {"QZ_Barcode2D.dll", "QZImager", 20, 9},
        {"QZ_Barcode2D_GEN6.dll", "QZImager", 10, 3},
        {"QZ_Barcode2D_SE4500.dll", "QZImager", 20, 9},
        {"QZ_Barcode2D_EX25.dll", "QZImager", 20, 9},
    };
    PutSymbology("EAN13", u"4006381333931");
    // Placed between two readable barcodes to show that one the engine does not know is passed
    // over without ending the scan or making it fail.
    PutSymbology("MX25", u"no engine reads this");
    PutSymbology("CODE128", u"CODE-128");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        g_reads.clear();
        Load(c.file);
        EXPECT_EQ(Scan(c.prefix), 1);
        // The reads come in the order the barcodes were put in view. A scan does not use the view
        // up, so all the libraries find the same barcodes.
        EXPECT_EQ(g_reads, (std::vector<std::pair<WPARAM, std::u16string>>{
                               {c.ean13, u"4006381333931"}, {c.code128, u"CODE-128"}}));
        FreeLibrary(m_module);
        m_module = nullptr;
    }
}

// Each read is a text of its own that stays alive after the engine posted it
// and after it left the queue, up to its dispatch.
TEST_F(EngineTest, EachReadIsItsOwnTextAliveUntilDispatched) {
    PutSymbology("EAN13", u"first read");
    PutSymbology("CODE128", u"second read");
    Load("QZ_Barcode2D.dll");
    HWND hwnd = ReadWindow();
    ASSERT_EQ(Entry<EntryDword>("QZImagerOpen")(0), 1);
    ASSERT_EQ(Entry<EntryHwnd>("QZImagerSetWindow")(hwnd), 1);
    ASSERT_EQ(Entry<EntryDword>("QZImagerScanStart")(0), 1);
    // Emptying the view and stopping the scan before the messages are taken shows that the posted
    // texts depend on neither.
    vxsim::ClearView();
    ASSERT_EQ(Entry<EntryVoid>("QZImagerScanStop")(), 1);

    MSG first{}, second{};
    ASSERT_TRUE(PeekMessageW(&first, hwnd, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&second, hwnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(first.message, UINT(WM_QZSCANNER_READBARCODE));
    // Two addresses mean two texts; a buffer shared by the reads would hold only the last one.
    EXPECT_NE(first.lParam, second.lParam);
    // Dispatched in reverse, so each message must bring its own text whatever the order: 9 with
    // the second, then 20 with the first.
    DispatchMessageW(&second);
    DispatchMessageW(&first);
    EXPECT_EQ(g_reads, (std::vector<std::pair<WPARAM, std::u16string>>{{9, u"second read"},
                                                                       {20, u"first read"}}));
}

TEST_F(EngineTest, RawCodesArePostedAsTheyAre) {
    Load("QZ_Barcode1D.dll");
    vxsim::ViewEntry raw;
    raw.kind = vxsim::ViewEntry::Kind::RawCode;
    // This is 65558, whose low 16 bits are 22. Had the code been cut to 16 bits on its way, it
    // would arrive as 22 and the comparison would fail.
    raw.rawCode = 22 + 65536;
    raw.text = u"first";
    vxsim::PutInView(raw);
    // Zero is posted like any other code and does not count as no barcode.
    raw.rawCode = 0;
    raw.text = u"second";
    vxsim::PutInView(raw);
    EXPECT_EQ(Scan("QZScanner"), 1);
    EXPECT_EQ(g_reads, (std::vector<std::pair<WPARAM, std::u16string>>{{22 + 65536, u"first"},
                                                                       {0, u"second"}}));
}

TEST_F(EngineTest, SwitchedOffSymbologiesAreNotRead) {
    PutSymbology("EAN13", u"ean");
    PutSymbology("PLESSEY", u"plessey");
    Load("QZ_Barcode1D_N4313.dll");
    // Code 20 is EAN13 in this library. It is switched off before Scan opens the engine, so the
    // setting must also survive the open.
    EXPECT_EQ(Entry<EntryCodeFlag>("QZScannerSetSymboleEnable")(20, 0), 1);
    EXPECT_EQ(Scan("QZScanner"), 1);
    EXPECT_EQ(g_reads, (std::vector<std::pair<WPARAM, std::u16string>>{{34, u"plessey"}}));
    FreeLibrary(m_module);

    // The GEN6 record has no word for PLESSEY: it cannot be switched off.
    g_reads.clear();
    Load("QZ_Barcode2D_GEN6.dll");
    // All 47 words are zero, which switches EAN13 off, while PLESSEY is still read, under this
    // library's code 37.
    Gen6Flags off = {};
    EXPECT_EQ(Entry<EntryGen6Set>("QZImagerSetSymboleEnable")(off), 1);
    EXPECT_EQ(Scan("QZImager"), 1);
    EXPECT_EQ(g_reads, (std::vector<std::pair<WPARAM, std::u16string>>{{37, u"plessey"}}));
}

TEST_F(EngineTest, ScanNeedsAnOpenEngine) {
    PutSymbology("EAN13", u"ean");
    Load("QZ_Barcode2D.dll");
    // Setting the window works on a closed engine; only the scan needs it open.
    EXPECT_EQ(Entry<EntryHwnd>("QZImagerSetWindow")(ReadWindow()), 1);
    EXPECT_EQ(Entry<EntryDword>("QZImagerScanStart")(0), -1);
    EXPECT_EQ(Entry<EntryDword>("QZImagerOpen")(0), 1);
    EXPECT_EQ(Entry<EntryDword>("QZImagerClose")(0), 1);
    // A close takes the engine back to refusing scans, just as before the first open.
    EXPECT_EQ(Entry<EntryDword>("QZImagerScanStart")(0), -1);
    // Dispatches whatever may have been posted, so that an empty list means no read was made.
    vxtest::PumpMessages();
    EXPECT_TRUE(g_reads.empty());
}

TEST_F(EngineTest, OpenAnswersTheTerminalsOpenResult) {
    PutSymbology("EAN13", u"ean");
    vxsim::SetEngineOpenResult(-5);
    Load("QZ_Barcode2D_EX25.dll");
    EXPECT_EQ(Entry<EntryDword>("QZImagerOpen")(0), -5);
    // With no journal entry, at(0) throws and the test fails instead of reading past the end.
    EXPECT_EQ(vxtest::JournalOf("QZImagerOpen").at(0).result, -5);
    // The engine did not open: a scan reads nothing.
    EXPECT_EQ(Entry<EntryHwnd>("QZImagerSetWindow")(ReadWindow()), 1);
    EXPECT_EQ(Entry<EntryDword>("QZImagerScanStart")(0), -1);
    vxtest::PumpMessages();
    EXPECT_TRUE(g_reads.empty());
}

TEST_F(EngineTest, UnfilledRecordFaultLeavesTheRecordAndFails) {
    vxsim::SetEngineRecordUnfilled(true);
    Load("QZ_Barcode2D_SE4500.dll");
    Se4500Flags flags;
    // The pattern must still be in every word after the failed call, which shows that the engine
    // wrote nothing at all, not even zeros.
    std::fill(std::begin(flags.words), std::end(flags.words), 0xdeadbeefu);
    EXPECT_EQ(Entry<EntrySe4500Get>("QZImagerGetSymboleEnable")(&flags), -1);
    EXPECT_TRUE(std::all_of(std::begin(flags.words), std::end(flags.words),
                            [](DWORD w) { return w == 0xdeadbeefu; }));
    std::vector<vxsim::JournalEntry> journal = vxtest::JournalOf("QZImagerGetSymboleEnable");
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].result, -1);
    // The failed call is journaled with its result but without words, since no record was filled.
    EXPECT_TRUE(journal[0].words.empty());
}

}  // namespace
