// The engine binding seen from outside: which folder the engine library is
// loaded from, the registry values written at load and unload, the bare-name
// fallback, missing exports, the EX25's missing time-out and the entry family
// bound for each engine type.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "vx_test.h"

namespace {

namespace fs = std::filesystem;
using vxtest::JournalNames;
using vxtest::JournalOf;

const std::u16string kBarcodeKey = u"Quazenport\\Barcode";
const std::u16string kProgramFolder = u"\\Program Files\\Demo\\";
// WCE 6.0 with the storage folder "Nand": the library names it from the
// storage folder on, without a leading backslash.
const std::u16string kPlatformFolder = u"Nand\\QZApp\\";
const std::u16string kSE4500 = u"QZ_Barcode2D_SE4500.dll";

vxsim::TerminalSetup SetupFor(int engine,
                              vxsim::LibraryPlace place = vxsim::LibraryPlace::PlatformFolder) {
    vxsim::TerminalSetup setup;
    setup.os = 2;
    setup.engine = engine;
    setup.place = place;
    return setup;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// The host path of the engine library the process has loaded, "" for none.
std::string LoadedEngineLibrary() {
    for (const vxsim::ModuleInfo& module : vxsim::Modules()) {
        if (fs::path(module.hostPath).filename().string().rfind("QZ_Barcode", 0) == 0) {
            return module.hostPath;
        }
    }
    return "";
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class BindingTest : public vxtest::TerminalTest {
protected:
    // The image comes with the values a loaded library left behind; remove
    // them to see what a load writes.
    static void DeleteBarcodeKey() {
        HKEY parent = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Quazenport", 0, 0, &parent), 0);
        RegDeleteKeyW(parent, u"Barcode");
        RegCloseKey(parent);
        ASSERT_FALSE(vxtest::RegKeyExists(kBarcodeKey));
    }
    std::string SavedHive() const {
        return Lower(vxtest::ReadHostFile(m_dir->path() + "/registry.reg"));
    }
    void ExpectLoadlibPath(const std::u16string& folder) {
        EXPECT_NE(Console().find("Loadlib Path [" + vxsim::ToUtf8(folder) + "]\r\n"),
                  std::string::npos)
            << Console();
    }
};

// ---- Folder choice -----------------------------------------------------------

enum class LocalCopy { None, Writable, ReadOnly, HeldOpen };
struct FolderCase {
    const char* name;
    vxsim::LibraryPlace place;
    LocalCopy localCopy;  // an extra copy in the program's folder
    bool programFolderWins;
};

void PrintTo(const FolderCase& item, std::ostream* out) { *out << item.name; }

class FolderChoiceTest : public BindingTest, public ::testing::WithParamInterface<FolderCase> {};

// The program's own copy wins only when it can be opened for exclusive
// writing; a read-only one or one held open elsewhere counts as absent.
TEST_P(FolderChoiceTest, LoadsFromTheChosenFolder) {
    const FolderCase& item = GetParam();
    StartTerminal(SetupFor(VX_ENGINE_SE4500, item.place));
    ASSERT_FALSE(HasFatalFailure());
    const std::u16string localPath = kProgramFolder + kSE4500;
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (item.localCopy != LocalCopy::None) {
        std::error_code ec;
        fs::copy_file(vxsim::HostPath(kPlatformFolder + kSE4500), vxsim::HostPath(localPath),
                      fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    if (item.localCopy == LocalCopy::ReadOnly) {
        ASSERT_TRUE(SetFileAttributesW(localPath.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    if (item.localCopy == LocalCopy::HeldOpen) {
        // Another program reading it, sharing it for reading and writing:
        // still no exclusive open for us.
        holder = CreateFileW(localPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    }

    ASSERT_NE(LoadWrapper(), nullptr);
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);

    const std::u16string folder = item.programFolderWins ? kProgramFolder : kPlatformFolder;
    ExpectLoadlibPath(folder);
    std::u16string barcodePath;
    ASSERT_TRUE(vxtest::ReadRegString(kBarcodeKey, u"BarcodePath", &barcodePath));
    EXPECT_EQ(barcodePath, folder);
    EXPECT_TRUE(SameFile(LoadedEngineLibrary(), vxsim::HostPath(folder + kSE4500)))
        << LoadedEngineLibrary();
    vxsim::ClearJournal();
    VX_CALL(VXBarcodeScanStop)();
    EXPECT_EQ(JournalNames(), std::vector<std::string>{"QZImagerScanStop"});
}

INSTANTIATE_TEST_SUITE_P(
    Binding, FolderChoiceTest,
    ::testing::Values(
        FolderCase{"PlatformOnly", vxsim::LibraryPlace::PlatformFolder, LocalCopy::None, false},
        FolderCase{"ProgramOnly", vxsim::LibraryPlace::ProgramFolder, LocalCopy::None, true},
        FolderCase{"BothWritable", vxsim::LibraryPlace::PlatformFolder, LocalCopy::Writable, true},
        FolderCase{"LocalReadOnly", vxsim::LibraryPlace::PlatformFolder, LocalCopy::ReadOnly,
                   false},
        FolderCase{"LocalHeldOpen", vxsim::LibraryPlace::PlatformFolder, LocalCopy::HeldOpen,
                   false}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

// ---- Registry values -----------------------------------------------------------

// "BarcodePath" is stored with its terminating null and survives the unload;
// "UseLocalSetting" is 1 while the library is loaded and 0 after, in the
// saved hive as well.
TEST_F(BindingTest, RegistryValuesAtLoadAndUnload) {
    StartTerminal(SetupFor(VX_ENGINE_SE4500));
    DeleteBarcodeKey();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(LoadWrapper(), nullptr);
    DWORD type = 0;
    std::vector<BYTE> bytes;
    ASSERT_TRUE(vxtest::ReadRegBytes(kBarcodeKey, u"BarcodePath", &type, &bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    std::u16string stored = kPlatformFolder + u'\0';
    std::vector<BYTE> expected(reinterpret_cast<const BYTE*>(stored.data()),
                               reinterpret_cast<const BYTE*>(stored.data() + stored.size()));
    EXPECT_EQ(bytes, expected);
    DWORD useLocal = 7;
    ASSERT_TRUE(vxtest::ReadRegDword(kBarcodeKey, u"UseLocalSetting", &useLocal));
    EXPECT_EQ(useLocal, 1u);
    EXPECT_NE(SavedHive().find("\"uselocalsetting\"=dword:00000001"), std::string::npos);

    UnloadWrapper();
    ASSERT_TRUE(vxtest::ReadRegDword(kBarcodeKey, u"UseLocalSetting", &useLocal));
    EXPECT_EQ(useLocal, 0u);
    EXPECT_NE(SavedHive().find("\"uselocalsetting\"=dword:00000000"), std::string::npos);
    std::u16string barcodePath;
    ASSERT_TRUE(vxtest::ReadRegString(kBarcodeKey, u"BarcodePath", &barcodePath));
    EXPECT_EQ(barcodePath, kPlatformFolder);
}

// A binding that loads no library still records its folder and marks the
// values; the unload marks "UseLocalSetting" 0 all the same.
TEST_F(BindingTest, ValuesWrittenWhenNoLibraryLoads) {
    struct Case {
        const char* name;
        int engine;
        vxsim::LibraryPlace place;
    };
    const Case cases[] = {
        {"no engine", VX_ENGINE_NONE, vxsim::LibraryPlace::PlatformFolder},
        {"no library file", VX_ENGINE_SE4500, vxsim::LibraryPlace::Nowhere},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        StartTerminal(SetupFor(item.engine, item.place));
        DeleteBarcodeKey();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(LoadWrapper(), nullptr);
        EXPECT_EQ(LoadedEngineLibrary(), "");
        EXPECT_NE(Console().find("LoadLibrary fail.\r\n"), std::string::npos);
        DWORD useLocal = 7;
        ASSERT_TRUE(vxtest::ReadRegDword(kBarcodeKey, u"UseLocalSetting", &useLocal));
        EXPECT_EQ(useLocal, 1u);
        std::u16string barcodePath;
        ASSERT_TRUE(vxtest::ReadRegString(kBarcodeKey, u"BarcodePath", &barcodePath));
        EXPECT_EQ(barcodePath, kPlatformFolder);
        vxsim::ClearJournal();
        EXPECT_EQ(VX_CALL(VXBarcodeScanStart)(), -1);
        EXPECT_TRUE(vxsim::Journal().empty());
        UnloadWrapper();
        ASSERT_TRUE(vxtest::ReadRegDword(kBarcodeKey, u"UseLocalSetting", &useLocal));
        EXPECT_EQ(useLocal, 0u);
    }
}

// A key that cannot be created costs only the two values: the engine library
// is loaded and bound, and the unload does not create the key either.
TEST_F(BindingTest, KeyThatCannotBeCreatedStillBinds) {
    StartTerminal(SetupFor(VX_ENGINE_SE4500));
    DeleteBarcodeKey();
    ASSERT_FALSE(HasFatalFailure());
    vxsim::FailNext(vxsim::Fault::RegCreateKey, 5 /* ERROR_ACCESS_DENIED */);
    ASSERT_NE(LoadWrapper(), nullptr);
    EXPECT_FALSE(vxtest::RegKeyExists(kBarcodeKey));
    EXPECT_NE(LoadedEngineLibrary(), "");
    vxsim::ClearJournal();
    VX_CALL(VXBarcodeScanStart)();
    EXPECT_EQ(JournalNames(), std::vector<std::string>{"QZImagerScanStart"});
    UnloadWrapper();
    EXPECT_FALSE(vxtest::RegKeyExists(kBarcodeKey));
}

// With no storage folder and no copy in the program's folder, the folder is
// empty and the bare file name goes to the loader, which finds the library
// in its own search folders.
TEST_F(BindingTest, BareNameFallbackWithoutStorageFolder) {
    vxsim::TerminalSetup setup = SetupFor(VX_ENGINE_SE4500, vxsim::LibraryPlace::Nowhere);
    setup.detection = vxsim::Detection::Switch;
    StartTerminal(setup);
    ASSERT_FALSE(HasFatalFailure());
    HKEY profiles = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\NAND", 0, 0,
                            &profiles),
              0);
    RegDeleteKeyW(profiles, u"FATFS");
    RegCloseKey(profiles);
    ASSERT_FALSE(vxtest::RegKeyExists(u"System\\StorageManager\\Profiles\\NAND\\FATFS"));
    DeleteBarcodeKey();

    ASSERT_NE(LoadWrapper(), nullptr);
    ExpectLoadlibPath(u"");
    EXPECT_NE(Console().find("[WRAPPER][QZ_Barcode2D_SE4500.dll]\r\n"), std::string::npos);
    DWORD type = 0;
    std::vector<BYTE> bytes;
    ASSERT_TRUE(vxtest::ReadRegBytes(kBarcodeKey, u"BarcodePath", &type, &bytes));
    EXPECT_EQ(bytes, std::vector<BYTE>(2, 0));  // the empty text with its terminator
    EXPECT_TRUE(
        SameFile(LoadedEngineLibrary(), vxsim::PlatformLibraryDir() + "/QZ_Barcode2D_SE4500.dll"))
        << LoadedEngineLibrary();
    vxsim::ClearJournal();
    VX_CALL(VXBarcodeScanStart)();
    EXPECT_EQ(JournalNames(), std::vector<std::string>{"QZImagerScanStart"});
}

// ---- Missing entries ---------------------------------------------------------------

// An export the engine library lacks leaves its slot empty: its forwarding
// answers -1 (-13 for the time-out pair) without any engine call, and the
// other entries stay bound.
TEST_F(BindingTest, LibraryLackingAnExport) {
    int32_t value = 0;
    const intptr_t address = reinterpret_cast<intptr_t>(&value);
    struct Case {
        const char* hidden;
        int expected;
        std::function<int()> call;
    };
    const std::vector<Case> cases = {
        {"QZImagerScanStart", -1, [&] { return VX_CALL(VXBarcodeScanStart)(); }},
        {"QZImagerSetTimeOut", -13, [&] { return VX_CALL(VXBarcodeSetTimeOut)(3000); }},
        {"QZImagerGetTimeOut", -13, [&] { return VX_CALL(VXBarcodeGetTimeOut)(address); }},
        {"QZImagerSetSoundPath", -1, [&] { return VX_CALL(VXBarcodeSetSoundPath)(1, address); }},
        {"QZImagerSetWindow", -1,
         [&] { return VX_CALL(VXBarcodeSetWindow)(reinterpret_cast<HWND>(uintptr_t{0x5A5A})); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.hidden);
        StartTerminal(SetupFor(VX_ENGINE_SE4500));
        ASSERT_FALSE(HasFatalFailure());
        vxsim::HideExport(kSE4500, item.hidden);
        ASSERT_NE(LoadWrapper(), nullptr);
        vxsim::ClearJournal();
        vxsim::ClearConsole();
        EXPECT_EQ(item.call(), item.expected);
        EXPECT_TRUE(vxsim::Journal().empty());
        if (std::string(item.hidden) == "QZImagerSetWindow") {
            EXPECT_NE(Console().find("m_cBarcodeLIB.pfnQZBarcodeSetWindow == NULL\r\n"),
                      std::string::npos);
        }
        VX_CALL(VXBarcodeScanStop)();
        EXPECT_EQ(JournalNames(), std::vector<std::string>{"QZImagerScanStop"});
        UnloadWrapper();
    }
}

// The EX25 library has no time-out entries: the pair answers -13 without an
// engine call, while the rest of its family is bound.
TEST_F(BindingTest, EX25TimeOutPairIsNotSupported) {
    StartTerminal(SetupFor(VX_ENGINE_EX25));
    ASSERT_NE(LoadWrapper(), nullptr);
    int32_t value = 0;
    vxsim::ClearJournal();
    EXPECT_EQ(VX_CALL(VXBarcodeSetTimeOut)(3000), -13);
    EXPECT_EQ(VX_CALL(VXBarcodeGetTimeOut)(reinterpret_cast<intptr_t>(&value)), -13);
    EXPECT_TRUE(vxsim::Journal().empty());
    const int result = VX_CALL(VXBarcodeSetSoundType)(1, 1);
    const std::vector<vxsim::JournalEntry> journal = vxsim::Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].library, "QZ_Barcode2D_EX25.dll");
    EXPECT_EQ(journal[0].entry, "QZImagerSetSoundType");
    EXPECT_EQ(result, journal[0].result);
}

// ---- Entry family by engine type ----------------------------------------------------

class EntryFamilyTest : public BindingTest, public ::testing::WithParamInterface<int> {};

// Engine types 0 and 4 bind the scanner family, the others the imager family,
// from the engine library of that type.
TEST_P(EntryFamilyTest, GeneralEntriesReachTheFamily) {
    const int engine = GetParam();
    StartTerminal(SetupFor(engine));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(LoadWrapper(), nullptr);
    const std::string prefix =
        (engine == VX_ENGINE_SE955 || engine == VX_ENGINE_N4313) ? "QZScanner" : "QZImager";
    const std::string library = vxsim::ToUtf8(vxsim::EngineLibraryName(engine));
    const bool hasTimeOut = engine != VX_ENGINE_EX25;

    DWORD timeOut = 0;
    DWORD soundType[2] = {};
    char16_t soundBuffer[512] = {};
    const intptr_t timeOutArg = reinterpret_cast<intptr_t>(&timeOut);
    const intptr_t bufferArg = reinterpret_cast<intptr_t>(soundBuffer);
    vxsim::ClearJournal();
    VX_CALL(VXBarcodeSetWindow)(reinterpret_cast<HWND>(uintptr_t{0x5A5A}));
    VX_CALL(VXBarcodeScanStart)();
    VX_CALL(VXBarcodeScanStop)();
    VX_CALL(VXBarcodeSetTimeOut)(2500);
    VX_CALL(VXBarcodeGetTimeOut)(timeOutArg);
    VX_CALL(VXBarcodeSetSoundType)(1, 1);
    VX_CALL(VXBarcodeGetSoundType)
    (reinterpret_cast<intptr_t>(&soundType[0]), reinterpret_cast<intptr_t>(&soundType[1]));
    VX_CALL(VXBarcodeSetSoundPath)(1, reinterpret_cast<intptr_t>(u"\\Nand\\QZApp\\QZ_Barcode.wav"));
    VX_CALL(VXBarcodeGetSoundPath)(1, bufferArg);

    std::vector<std::string> expected = {"SetWindow", "ScanStart", "ScanStop"};
    if (hasTimeOut) {
        expected.push_back("SetTimeOut");
        expected.push_back("GetTimeOut");
    }
    for (const char* name : {"SetSoundType", "GetSoundType", "SetSoundPath", "GetSoundPath"}) {
        expected.push_back(name);
    }
    for (std::string& name : expected) name = prefix + name;
    EXPECT_EQ(JournalNames(), expected);
    for (const vxsim::JournalEntry& entry : vxsim::Journal()) {
        EXPECT_EQ(entry.library, library) << entry.entry;
    }
}

INSTANTIATE_TEST_SUITE_P(Binding, EntryFamilyTest,
                         ::testing::Values(VX_ENGINE_SE955, VX_ENGINE_IT5X00, VX_ENGINE_N56XX,
                                           VX_ENGINE_SE4500, VX_ENGINE_N4313, VX_ENGINE_SE4750,
                                           VX_ENGINE_EX25),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Engine" + std::to_string(info.param);
                         });

}  // namespace
