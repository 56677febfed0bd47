// The scanner-control and identification exports, run through the loaded
// library against the engine journal and the console; the public header as
// C sees it; loading, unloading and loading again.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vx_test.h"

extern "C" int VxHeaderCView(size_t* pRecordSizes, size_t* pnCalls, size_t* pResultSize);

namespace {

using vxtest::JournalNames;
using vxtest::JournalOf;

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

vxsim::TerminalSetup SetupFor(int engine, int os = 2) {
    vxsim::TerminalSetup setup;
    setup.os = os;
    setup.engine = engine;
    return setup;
}

// Reads delivered to the callbacks of the current test.
std::vector<std::u16string> g_plainReads;
std::vector<std::pair<int, std::u16string>> g_typedReads;

void VXBARCODE_CALLBACK PlainCallback(intptr_t lParam) {
    g_plainReads.push_back(reinterpret_cast<const char16_t*>(lParam));
}
void VXBARCODE_CALLBACK TypedCallback(int32_t nSymbology, intptr_t lParam) {
    g_typedReads.emplace_back(nSymbology, reinterpret_cast<const char16_t*>(lParam));
}

HWND LibraryWindow() {
    for (const vxsim::WindowInfo& window : vxsim::Windows()) {
        if (window.className == u"__VX_BARCODE_DLL__") return window.hwnd;
    }
    return nullptr;
}

class ExportsTest : public vxtest::TerminalTest {
protected:
    void SetUp() override {
        g_plainReads.clear();
        g_typedReads.clear();
    }
};

TEST(PublicHeaderTest, CompilesAsCWithTheSameRecords) {
    size_t sizes[5] = {};
    size_t calls = 0;
    size_t resultSize = 0;
    ASSERT_EQ(VxHeaderCView(sizes, &calls, &resultSize), 1) << "a prototype's result differs in C";
    EXPECT_EQ(sizes[0], sizeof(VX3_SCANKEY));
    EXPECT_EQ(sizes[1], sizeof(VX7_SCANKEY));
    EXPECT_EQ(sizes[2], sizeof(KEYOPTION));
    EXPECT_EQ(sizes[3], sizeof(VX3_KEYOPTIONS));
    EXPECT_EQ(sizes[4], sizeof(VX7_KEYOPTIONS));
    EXPECT_EQ(calls, 32u);
    EXPECT_EQ(resultSize, sizeof(int32_t));
}

// Every scanner-driving export calls its engine entry once with the caller's
// arguments and answers the engine's result unchanged.
TEST_F(ExportsTest, DrivingExportsForwardArgumentsAndResults) {
    StartTerminal(SetupFor(VX_ENGINE_SE4500));
    ASSERT_NE(LoadWrapper(), nullptr);

    DWORD timeOut = 0;
    DWORD soundType[2] = {};
    char16_t soundPath[512] = u"\\Nand\\QZApp\\QZ_Barcode.wav";
    char16_t soundBuffer[512] = {};
    const intptr_t pathArg = reinterpret_cast<intptr_t>(soundPath);
    const intptr_t bufferArg = reinterpret_cast<intptr_t>(soundBuffer);
    const intptr_t timeOutArg = reinterpret_cast<intptr_t>(&timeOut);
    const intptr_t type1Arg = reinterpret_cast<intptr_t>(&soundType[0]);
    const intptr_t type2Arg = reinterpret_cast<intptr_t>(&soundType[1]);

    struct Case {
        const char* entry;
        std::vector<int64_t> args;
        std::function<int()> call;
    };
    const std::vector<Case> cases = {
        {"QZImagerScanStart", {0}, [&] { return VX_CALL(VXBarcodeScanStart)(); }},
        {"QZImagerScanStop", {}, [&] { return VX_CALL(VXBarcodeScanStop)(); }},
        {"QZImagerSetTimeOut", {4321}, [&] { return VX_CALL(VXBarcodeSetTimeOut)(4321); }},
        {"QZImagerGetTimeOut",
         {timeOutArg},
         [&] { return VX_CALL(VXBarcodeGetTimeOut)(timeOutArg); }},
        {"QZImagerSetSoundType", {2, 3}, [&] { return VX_CALL(VXBarcodeSetSoundType)(2, 3); }},
        {"QZImagerGetSoundType",
         {type1Arg, type2Arg},
         [&] { return VX_CALL(VXBarcodeGetSoundType)(type1Arg, type2Arg); }},
        {"QZImagerSetSoundPath",
         {1, pathArg},
         [&] { return VX_CALL(VXBarcodeSetSoundPath)(1, pathArg); }},
        {"QZImagerGetSoundPath",
         {1, bufferArg},
         [&] { return VX_CALL(VXBarcodeGetSoundPath)(1, bufferArg); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.entry);
        vxsim::ClearJournal();
        const int result = item.call();
        const std::vector<vxsim::JournalEntry> journal = vxsim::Journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].library, "QZ_Barcode2D_SE4500.dll");
        EXPECT_EQ(journal[0].entry, item.entry);
        EXPECT_EQ(journal[0].args, item.args);
        EXPECT_EQ(result, journal[0].result);
    }
}

// With the scanner functions switched off only the driving exports are
// refused, each with its line and without an engine call; any non-zero byte
// switches them on again.
TEST_F(ExportsTest, DisabledScannerRefusesOnlyTheDrivingExports) {
    StartTerminal(SetupFor(VX_ENGINE_SE4500));
    ASSERT_NE(LoadWrapper(), nullptr);
    EXPECT_EQ(VX_CALL(VXBarcodeSetEnable)(0), 1);
    vxsim::ClearJournal();
    vxsim::ClearConsole();

    int32_t timeOut = 0;
    const intptr_t address = reinterpret_cast<intptr_t>(&timeOut);
    EXPECT_EQ(VX_CALL(VXBarcodeScanStart)(), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeScanStop)(), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeSetTimeOut)(3000), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeGetTimeOut)(address), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeSetSoundType)(1, 1), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeGetSoundType)(address, address), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeSetSoundPath)(1, address), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeGetSoundPath)(1, address), -1);
    EXPECT_TRUE(vxsim::Journal().empty());
    EXPECT_EQ(CountOf(Console(), "m_bEnable == false\r\n"), 8u);

    // Not gated: the window hand-over and the identification queries.
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5A5A));
    const int setWindow = VX_CALL(VXBarcodeSetWindow)(window);
    ASSERT_EQ(JournalOf("QZImagerSetWindow").size(), 1u);
    EXPECT_EQ(JournalOf("QZImagerSetWindow")[0].args, std::vector<int64_t>{0x5A5A});
    EXPECT_EQ(setWindow, JournalOf("QZImagerSetWindow")[0].result);
    int32_t code = -7;
    EXPECT_EQ(VX_CALL(VXBarcodeGetOSVersion)(&code), 1);
    EXPECT_EQ(code, VX_OS_WCE60);
    EXPECT_EQ(VX_CALL(VXBarcodeGetBarcodeModuleType)(&code), 1);
    EXPECT_EQ(code, VX_ENGINE_SE4500);

    EXPECT_EQ(VX_CALL(VXBarcodeSetEnable)(2), 1);
    vxsim::ClearJournal();
    vxsim::ClearConsole();
    const int started = VX_CALL(VXBarcodeScanStart)();
    ASSERT_EQ(JournalNames(), std::vector<std::string>{"QZImagerScanStart"});
    EXPECT_EQ(started, JournalOf()[0].result);
    EXPECT_EQ(CountOf(Console(), "m_bEnable == false"), 0u);
}

// A callback set before any window exists is refused the engine hand-over
// but recorded: once the window exists and the engine posts to it, reads
// reach that callback.
TEST_F(ExportsTest, CallbackSetBeforeOpenIsRecorded) {
    StartTerminal(SetupFor(VX_ENGINE_SE4500));
    ASSERT_NE(LoadWrapper(), nullptr);
    vxsim::ClearJournal();
    vxsim::ClearConsole();
    EXPECT_EQ(VX_CALL(VXBarcodeSetCallback)(&PlainCallback), -1);
    EXPECT_EQ(CountOf(Console(), "hWnd == NULL\r\n"), 1u);
    EXPECT_TRUE(JournalOf("QZImagerSetWindow").empty());

    ASSERT_EQ(VX_CALL(VXBarcodeOpen)(), 1);
    HWND window = LibraryWindow();
    ASSERT_NE(window, nullptr);
    // The application hands the engine the library's window itself, without
    // setting the callback again.
    VX_CALL(VXBarcodeSetWindow)(window);
    vxsim::ViewEntry barcode;
    barcode.symbology = "EAN13";
    barcode.text = u"4006381333931";
    vxsim::PutInView(barcode);
    VX_CALL(VXBarcodeScanStart)();
    vxtest::PumpMessages();
    EXPECT_EQ(g_plainReads, std::vector<std::u16string>{u"4006381333931"});
    EXPECT_TRUE(g_typedReads.empty());
    VX_CALL(VXBarcodeClose)();
}

// The typed callback replaces the plain one; both setters hand the engine
// the library's window.
TEST_F(ExportsTest, TypedCallbackReplacesPlainCallback) {
    StartTerminal(SetupFor(VX_ENGINE_SE4500));
    ASSERT_NE(LoadWrapper(), nullptr);
    ASSERT_EQ(VX_CALL(VXBarcodeOpen)(), 1);
    HWND window = LibraryWindow();
    ASSERT_NE(window, nullptr);
    vxsim::ClearJournal();
    EXPECT_EQ(VX_CALL(VXBarcodeSetCallback)(&PlainCallback), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeSetCallbackWithType)(&TypedCallback), -1);
    const std::vector<vxsim::JournalEntry> handOvers = JournalOf("QZImagerSetWindow");
    ASSERT_EQ(handOvers.size(), 2u);
    for (const vxsim::JournalEntry& handOver : handOvers) {
        EXPECT_EQ(handOver.args,
                  std::vector<int64_t>{static_cast<int64_t>(reinterpret_cast<intptr_t>(window))});
    }

    vxsim::ViewEntry barcode;
    barcode.symbology = "EAN13";
    barcode.text = u"4006381333931";
    vxsim::PutInView(barcode);
    VX_CALL(VXBarcodeScanStart)();
    vxtest::PumpMessages();
    EXPECT_TRUE(g_plainReads.empty());
    ASSERT_EQ(g_typedReads.size(), 1u);
    EXPECT_EQ(g_typedReads[0].first, VX_SYM_EAN13);
    EXPECT_EQ(g_typedReads[0].second, u"4006381333931");
    VX_CALL(VXBarcodeClose)();
}

// The identification queries detect again on every call: a changed release
// or identity is seen by the next call.
TEST_F(ExportsTest, IdentificationQueriesDetectAfresh) {
    StartTerminal(SetupFor(VX_ENGINE_SE4500));
    ASSERT_NE(LoadWrapper(), nullptr);
    int32_t os = -7;
    int32_t model = -7;
    EXPECT_EQ(VX_CALL(VXBarcodeGetOSVersion)(&os), 1);
    EXPECT_EQ(VX_CALL(VXBarcodeGetPDAModel)(&model), 1);
    EXPECT_EQ(os, VX_OS_WCE60);
    EXPECT_EQ(model, VX_MODEL_VX5);

    vxsim::Profile profile = vxsim::CurrentProfile();
    profile.osMajor = 7;
    profile.osMinor = 0;
    vxsim::UpdateProfile(profile);
    ASSERT_TRUE(vxtest::WriteRegString(u"Ident", u"OrigName", u"QZ4100K"));
    EXPECT_EQ(VX_CALL(VXBarcodeGetOSVersion)(&os), 1);
    EXPECT_EQ(VX_CALL(VXBarcodeGetPDAModel)(&model), 1);
    EXPECT_EQ(os, VX_OS_UNKNOWN);
    EXPECT_EQ(model, VX_MODEL_VX7);
}

// A Get export given nowhere to put its answer refuses with -1 before it
// reaches the engine, on a code-based and on a record-based engine.
TEST_F(ExportsTest, NullResultPointersAreRefused) {
    for (int engine : {VX_ENGINE_SE955, VX_ENGINE_N56XX, VX_ENGINE_SE4500}) {
        SCOPED_TRACE(engine);
        StartTerminal(SetupFor(engine));
        ASSERT_NE(LoadWrapper(), nullptr);
        ASSERT_EQ(VX_CALL(VXBarcodeOpen)(), 1);
        vxsim::ClearJournal();
        EXPECT_EQ(VX_CALL(VXBarcodeGetOSVersion)(nullptr), -1);
        EXPECT_EQ(VX_CALL(VXBarcodeGetPDAModel)(nullptr), -1);
        EXPECT_EQ(VX_CALL(VXBarcodeGetBarcodeModuleType)(nullptr), -1);
        EXPECT_EQ(VX_CALL(VXBarcodeGetSymbologyEnable)(VX_SYM_CODE128, nullptr), -1);
        EXPECT_EQ(VX_CALL(VXBarcodeGetSymbologyFromMsgWParam)(1, nullptr), -1);
        EXPECT_TRUE(JournalNames().empty());
        EXPECT_EQ(VX_CALL(VXBarcodeClose)(), 1);
    }
}

// Each export of the family writes its entry line first and its exit line
// last, also when it is refused early.
TEST_F(ExportsTest, EveryExportTracesInEntryExitPairs) {
    StartTerminal(SetupFor(VX_ENGINE_SE4500));
    ASSERT_NE(LoadWrapper(), nullptr);
    int32_t value = 0;
    const intptr_t address = reinterpret_cast<intptr_t>(&value);
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"VXBarcodeSetWindow",
         [&] {
             VX_CALL(VXBarcodeSetWindow)
             (nullptr);
         }},
        {"VXBarcodeSetCallback",
         [&] {
             VX_CALL(VXBarcodeSetCallback)
             (&PlainCallback);
         }},
        {"VXBarcodeSetCallbackWithType",
         [&] {
             VX_CALL(VXBarcodeSetCallbackWithType)
             (&TypedCallback);
         }},
        {"VXBarcodeScanStart",
         [&] {
             VX_CALL(VXBarcodeScanStart)
             ();
         }},
        {"VXBarcodeScanStop",
         [&] {
             VX_CALL(VXBarcodeScanStop)
             ();
         }},
        {"VXBarcodeSetTimeOut",
         [&] {
             VX_CALL(VXBarcodeSetTimeOut)
             (3000);
         }},
        {"VXBarcodeGetTimeOut",
         [&] {
             VX_CALL(VXBarcodeGetTimeOut)
             (address);
         }},
        {"VXBarcodeSetSoundType",
         [&] {
             VX_CALL(VXBarcodeSetSoundType)
             (0, 0);
         }},
        {"VXBarcodeGetSoundType",
         [&] {
             VX_CALL(VXBarcodeGetSoundType)
             (address, address);
         }},
        {"VXBarcodeSetSoundPath",
         [&] {
             VX_CALL(VXBarcodeSetSoundPath)
             (0, address);
         }},
        {"VXBarcodeGetSoundPath",
         [&] {
             VX_CALL(VXBarcodeGetSoundPath)
             (0, address);
         }},
        {"VXBarcodeGetOSVersion",
         [&] {
             VX_CALL(VXBarcodeGetOSVersion)
             (&value);
         }},
        {"VXBarcodeGetPDAModel",
         [&] {
             VX_CALL(VXBarcodeGetPDAModel)
             (&value);
         }},
        {"VXBarcodeGetBarcodeModuleType",
         [&] {
             VX_CALL(VXBarcodeGetBarcodeModuleType)
             (&value);
         }},
        // Last: refuse the driving exports of a second round.
        {"VXBarcodeSetEnable",
         [&] {
             VX_CALL(VXBarcodeSetEnable)
             (0);
         }},
        {"VXBarcodeScanStart",
         [&] {
             VX_CALL(VXBarcodeScanStart)
             ();
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        vxsim::ClearConsole();
        item.call();
        const std::string console = Console();
        const std::string entry = std::string("[WRAPPER][") + item.name + "] entry\r\n";
        const std::string exit = std::string("[WRAPPER][") + item.name + "] exit\r\n";
        EXPECT_EQ(CountOf(console, entry), 1u);
        EXPECT_EQ(CountOf(console, exit), 1u);
        // Nothing of the export comes before its entry line or after its
        // exit line (the exit line's colour reset closes the text).
        EXPECT_EQ(console.find("[WRAPPER]"), console.find(entry));
        EXPECT_EQ(console.rfind("[WRAPPER]"), console.rfind(exit));
    }
}

// Without a recognisable engine the library still loads; nothing is bound,
// the forwarding exports answer -1 (-13 for the time-out pair) and the
// queries report no engine.
TEST_F(ExportsTest, TerminalWithoutEngineLoadsAndAnswersMinusOne) {
    StartTerminal(SetupFor(VX_ENGINE_NONE));
    ASSERT_NE(LoadWrapper(), nullptr);
    EXPECT_NE(Console().find("LoadLibrary fail.\r\n"), std::string::npos);
    int32_t value = 0;
    const intptr_t address = reinterpret_cast<intptr_t>(&value);
    EXPECT_EQ(VX_CALL(VXBarcodeScanStart)(), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeScanStop)(), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeSetSoundType)(1, 1), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeGetSoundPath)(1, address), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeSetWindow)(reinterpret_cast<HWND>(uintptr_t{0x5A5A})), -1);
    EXPECT_EQ(VX_CALL(VXBarcodeSetTimeOut)(3000), -13);
    EXPECT_EQ(VX_CALL(VXBarcodeGetTimeOut)(address), -13);
    int32_t engine = 0;
    EXPECT_EQ(VX_CALL(VXBarcodeGetBarcodeModuleType)(&engine), 1);
    EXPECT_EQ(engine, VX_ENGINE_NONE);
    EXPECT_TRUE(vxsim::Journal().empty());
}

// Unloading really unloads, and a second load constructs everything anew:
// the enable switch is back on, the key options are zero again and the
// engine library is bound again.
TEST_F(ExportsTest, LoadUnloadLoadStartsFresh) {
    StartTerminal(SetupFor(VX_ENGINE_SE4500));
    ASSERT_NE(LoadWrapper(), nullptr);
    EXPECT_EQ(VX_CALL(VXBarcodeSetEnable)(0), 1);
    EXPECT_EQ(VX_CALL(VXBarcodeScanStart)(), -1);
    VX7_KEYOPTIONS options = {};
    options.stKeyOption[3] = {932, VX_KEY_OPTION_CODEPAGE};
    EXPECT_EQ(VX_CALL(VXBarcodeSetVX7Keyoptions)(options), 1);
    UnloadWrapper();
    for (const vxsim::ModuleInfo& module : vxsim::Modules()) {
        EXPECT_EQ(module.hostPath.find("VX_BarcodeWrapper"), std::string::npos) << module.hostPath;
        EXPECT_EQ(module.hostPath.find("QZ_Barcode"), std::string::npos) << module.hostPath;
    }
    DWORD useLocal = 7;
    ASSERT_TRUE(vxtest::ReadRegDword(u"Quazenport\\Barcode", u"UseLocalSetting", &useLocal));
    EXPECT_EQ(useLocal, 0u);

    vxsim::ClearConsole();
    ASSERT_NE(LoadWrapper(), nullptr);
    EXPECT_NE(Console().find("[WRAPPER][CVX_BarcodeWrapperApp::InitInstance] entry"),
              std::string::npos);
    ASSERT_TRUE(vxtest::ReadRegDword(u"Quazenport\\Barcode", u"UseLocalSetting", &useLocal));
    EXPECT_EQ(useLocal, 1u);
    vxsim::ClearJournal();
    VX_CALL(VXBarcodeScanStart)();
    EXPECT_EQ(JournalNames(), std::vector<std::string>{"QZImagerScanStart"});
    VX7_KEYOPTIONS reloaded;
    std::memset(&reloaded, 0xbd, sizeof(reloaded));
    EXPECT_EQ(VX_CALL(VXBarcodeGetVX7Keyoptions)(&reloaded), 1);
    const VX7_KEYOPTIONS zero = {};
    EXPECT_EQ(std::memcmp(&reloaded, &zero, sizeof(zero)), 0);
}

// An application that unloads the library without closing the scanner: the
// unload takes the message window and its class down (their procedure goes
// away with the library) and still marks "UseLocalSetting" 0.
TEST_F(ExportsTest, UnloadWithoutCloseTakesTheWindowDown) {
    StartTerminal(SetupFor(VX_ENGINE_SE4500));
    ASSERT_NE(LoadWrapper(), nullptr);
    ASSERT_EQ(VX_CALL(VXBarcodeOpen)(), 1);
    ASSERT_NE(LibraryWindow(), nullptr);
    VX_CALL(VXBarcodeSetCallback)(&PlainCallback);
    vxsim::ViewEntry barcode;
    barcode.symbology = "EAN13";
    barcode.text = u"4006381333931";
    vxsim::PutInView(barcode);
    VX_CALL(VXBarcodeScanStart)();
    UnloadWrapper();
    EXPECT_EQ(LibraryWindow(), nullptr);
    for (const vxsim::ClassInfo& windowClass : vxsim::Classes()) {
        EXPECT_NE(windowClass.name, u"__VX_BARCODE_DLL__");
    }
    DWORD useLocal = 7;
    ASSERT_TRUE(vxtest::ReadRegDword(u"Quazenport\\Barcode", u"UseLocalSetting", &useLocal));
    EXPECT_EQ(useLocal, 0u);
    // A read the engine had posted before the unload is dropped, not
    // dispatched into the unloaded library.
    vxtest::PumpMessages();
    EXPECT_TRUE(g_plainReads.empty());
}

// The delivered library formats its diagnostics and writes them nowhere. The
// engine is found by the board's switch here: a Module.inf recognition
// writes its own line to the console by design.
TEST_F(ExportsTest, DeliveredLibraryWritesNothingToTheConsole) {
    vxsim::TerminalSetup setup = SetupFor(VX_ENGINE_SE4500);
    setup.detection = vxsim::Detection::Switch;
    StartTerminal(setup);
    vxsim::ClearConsole();
    ASSERT_NE(LoadWrapper(false), nullptr);
    int32_t value = 0;
    VX_CALL(VXBarcodeSetCallback)(&PlainCallback);
    VX_CALL(VXBarcodeSetWindow)(nullptr);
    VX_CALL(VXBarcodeScanStart)();
    VX_CALL(VXBarcodeGetOSVersion)(&value);
    VX_CALL(VXBarcodeSetEnable)(0);
    VX_CALL(VXBarcodeScanStop)();
    UnloadWrapper();
    EXPECT_EQ(Console(), "");
}

}  // namespace
