// The catalogue (platform/catalogue.h) held against the library: on an image
// built for each release, engine type and model, the library answers what
// the catalogue says of it (the type and model it reports, the engine
// library it loads and the export family it binds, the report lines of its
// support check and the versions it accepts, the settings files it moves and
// the scan keys it registers), so that neither can change without the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "VX_BarcodeWrapper.h"
#include "platform/catalogue.h"
#include "platform/control.h"
#include "vx_test.h"

namespace {

using vxsim::EngineType;
using vxsim::Release;

class CatalogueTest : public vxtest::TerminalTest {
protected:
    // A terminal of the release whose engine Module.inf names, with the
    // engine library's minor version, and the library loaded on it.
    void Start(int release, int engine, WORD minor = 30, const std::string& identity = "VX5") {
        if (vxsim::TerminalRunning()) TearDown();
        vxsim::TerminalSetup setup;
        setup.os = release;
        setup.engine = engine;
        setup.identity = identity;
        setup.version[3] = minor;
        setup.profile.relay = vxsim::RelayMode::Modules;
        StartTerminal(setup);
        ASSERT_NE(LoadWrapper(), nullptr);
    }
    // The engine library files among the loaded modules.
    std::set<std::string> EngineLibrariesLoaded() {
        std::set<std::string> loaded;
        for (const vxsim::ModuleInfo& module : vxsim::Modules())
            for (const EngineType& type : vxsim::kEngineTypes) {
                const std::string file = std::string("/") + type.libraryFile;
                const std::string& path = module.hostPath;
                if (path.size() >= file.size() &&
                    path.compare(path.size() - file.size(), file.size(), file) == 0)
                    loaded.insert(type.libraryFile);
            }
        return loaded;
    }
};

TEST_F(CatalogueTest, EveryEngineTypeIsTheLibrarysOwn) {
    for (const EngineType& type : vxsim::kEngineTypes) {
        SCOPED_TRACE(type.moduleName);
        Start(2, type.code);
        int32_t reported = -2;
        VX_CALL(VXBarcodeGetBarcodeModuleType)(&reported);
        EXPECT_EQ(reported, type.code);
        EXPECT_EQ(EngineLibrariesLoaded(), std::set<std::string>{type.libraryFile});

        vxsim::ClearConsole();
        vxsim::ClearJournal();
        EXPECT_EQ(VX_CALL(VXBarcodeOpen)(), 1);
        EXPECT_NE(Console().find(std::string("BARCODE\t[") + type.reportName + "]\r\n"),
                  std::string::npos)
            << Console();
        // The open reached the engine through the family's entries.
        const std::string prefix =
            type.family == vxsim::EngineFamily::Scanner ? "QZScanner" : "QZImager";
        const std::vector<vxsim::JournalEntry> journal = vxsim::Journal();
        ASSERT_FALSE(journal.empty());
        for (const vxsim::JournalEntry& call : journal) {
            EXPECT_EQ(call.library, type.libraryFile);
            EXPECT_EQ(call.entry.rfind(prefix, 0), 0u) << call.entry;
        }
        EXPECT_EQ(VX_CALL(VXBarcodeClose)(), 1);

        // The settings files a fetch copies, in their order: none at all
        // where the catalogue lists none.
        vxsim::ClearRelay();
        VX_CALL(VXBarcodeGetBarcodeSetting)(u"\\Temp");
        const std::vector<std::string> copies = vxtest::RelayCalls({"CopyFileW"});
        std::vector<std::string> files;
        for (const char* file : type.settingsFiles)
            if (file) files.push_back(file);
        ASSERT_EQ(copies.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_NE(copies[i].find("\\" + files[i] + "\""), std::string::npos) << copies[i];
    }
    // No code past the catalogue's names an engine: the board's "Scanner"
    // values beyond its rows give none.
    int highest = -1;
    for (const EngineType& type : vxsim::kEngineTypes)
        highest = std::max(highest, type.scannerSwitch);
    Start(2, vxsim::kNoEngine);
    for (int scanner = highest + 1; scanner <= highest + 3; ++scanner) {
        ASSERT_TRUE(vxtest::WriteRegDword(u"VOXA\\DIPSW", u"Scanner", DWORD(scanner)));
        int32_t reported = -2;
        VX_CALL(VXBarcodeGetBarcodeModuleType)(&reported);
        EXPECT_EQ(reported, vxsim::kNoEngine) << "Scanner " << scanner;
    }
}

// The release each version names, and for every engine type on every
// release the least engine library version an open needs.
TEST_F(CatalogueTest, EveryReleaseAndItsSupportedVersions) {
    for (const Release& release : vxsim::kReleases) {
        SCOPED_TRACE(release.reportName);
        EXPECT_EQ(vxsim::ReleaseOfVersion(release.major, release.minor), release.code);
        Start(release.code, vxsim::kNoEngine);
        int32_t os = -1;
        VX_CALL(VXBarcodeGetOSVersion)(&os);
        EXPECT_EQ(os, release.code);
        vxsim::ClearConsole();
        EXPECT_EQ(VX_CALL(VXBarcodeOpen)(), -13);
        const std::string line = release.code == 0
                                     ? std::string("UNKNOWN OS\r\n")
                                     : std::string("OS\t\t[") + release.reportName + "]\r\n";
        EXPECT_NE(Console().find(line), std::string::npos) << Console();
        if (release.code == 0) continue;  // Module.inf is never read there

        for (const EngineType& type : vxsim::kEngineTypes) {
            SCOPED_TRACE(type.moduleName);
            const int least = type.minimumVersion[release.code];
            struct Try {
                WORD minor;
                bool supported;
            };
            std::vector<Try> tries;
            if (least == vxsim::kAnyVersion) tries = {{0, true}, {65535, true}};
            if (least == vxsim::kNotSupported) tries = {{0, false}, {65535, false}};
            if (least >= 1 && least <= 65535)
                tries = {{WORD(least - 1), false}, {WORD(least), true}};
            ASSERT_FALSE(tries.empty()) << least;
            for (const Try& t : tries) {
                SCOPED_TRACE("version 1.0.0." + std::to_string(t.minor));
                Start(release.code, type.code, t.minor);
                EXPECT_EQ(vxsim::Supported(type, release.code, t.minor), t.supported);
                EXPECT_EQ(VX_CALL(VXBarcodeOpen)(), t.supported ? 1 : -13);
            }
        }
    }
}

// Every identity string, alone and around or after others, names the model
// the library reports; a value too long for its buffer names none.
TEST_F(CatalogueTest, EveryIdentityNamesTheLibrarysModel) {
    Start(2, vxsim::kNoEngine);
    std::vector<std::string> values;
    for (const vxsim::Identity& a : vxsim::kIdentities) {
        values.push_back(a.text);
        values.push_back(std::string("x") + a.text + "y");
        for (const vxsim::Identity& b : vxsim::kIdentities)
            values.push_back(std::string(a.text) + "-" + b.text);
    }
    for (const vxsim::TerminalModel& model : vxsim::kTerminalModels) values.push_back(model.name);
    values.push_back("vx5");
    values.push_back(std::string(29, 'x'));
    values.push_back(std::string(25, 'x') + "VX5");  // 28 characters
    values.push_back(std::string(27, 'x') + "VX5");  // 30: too long
    for (const std::string& value : values) {
        ASSERT_TRUE(vxtest::WriteRegString(u"Ident", u"OrigName", vxsim::ToUtf16(value)));
        int32_t model = -1;
        VX_CALL(VXBarcodeGetPDAModel)(&model);
        EXPECT_EQ(model, vxsim::ModelOfIdentity(value)) << value;
        EXPECT_NE(vxsim::FindTerminalModel(model), nullptr) << model;
    }
    for (const vxsim::Identity& identity : vxsim::kIdentities)
        EXPECT_EQ(vxsim::ModelOfIdentity(identity.text), identity.model) << identity.text;
}

// On every release, each model's record assigns the catalogue's keys, flag
// by flag; where the catalogue has none, no key is registered.
TEST_F(CatalogueTest, EveryModelsScanKeysOnEveryRelease) {
    for (const Release& release : vxsim::kReleases) {
        for (const vxsim::TerminalModel& model : vxsim::kTerminalModels) {
            SCOPED_TRACE(std::string(release.reportName) + " " + model.name);
            Start(release.code, vxsim::kNoEngine, 30, model.code == 0 ? "ABC" : model.name);
            int32_t reported = -1;
            VX_CALL(VXBarcodeGetPDAModel)(&reported);
            ASSERT_EQ(reported, model.code);
            ASSERT_EQ(VX_CALL(VXBarcodeOpen)(), -13);  // no engine; the window is made all the same
            const vxsim::ScanKeyTable keys = vxsim::ScanKeysOf(release.code, model.code);
            ASSERT_EQ(keys.record->record, model.record);
            const int flags = keys.record->flags;
            for (int flag = -1; flag < flags; ++flag) {
                // flag -1: every flag set at once.
                uint8_t set[8] = {};
                for (int i = 0; i < flags; ++i) set[i] = flag == -1 || i == flag;
                if (model.record == vxsim::ScanKeyRecord::Vx7) {
                    VX7_SCANKEY k;
                    std::copy(set, set + 8, k.bScanKey);
                    VX_CALL(VXBarcodeSetVX7ScanKey)(k);
                } else {
                    VX3_SCANKEY k;
                    std::copy(set, set + 4, k.bScanKey);
                    VX_CALL(VXBarcodeSetVX3ScanKey)(k);
                }
                std::set<unsigned> registered, expected;
                for (const vxsim::HotKeyInfo& hotKey : vxsim::HotKeys())
                    registered.insert(hotKey.vk);
                for (size_t i = 0; i < keys.count; ++i)
                    if (flag == -1 || keys.keys[i].flag == flag) expected.insert(keys.keys[i].code);
                EXPECT_EQ(registered, expected) << "flag " << flag;
            }
        }
    }
}

}  // namespace
