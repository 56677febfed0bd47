// The settings-file exports against real files in the terminal image: which
// files move each way on every engine type, overwriting, refusals, copies
// that fail, and folder arguments of every shape.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "vx_test.h"

namespace {

const std::vector<std::string> kAllFiles = {
    "Barcode2DAdd.dat",      "Barcode2DSetting.dat",    "Barcode2DDetailSetting.dat",
    "BarcodeGEN6Added.dat",  "BarcodeGEN6Basic.dat",    "BarcodeGEN6DetailSetting.dat",
    "BarcodeGEN6Enable.dat", "BarcodeSE4500Enable.dat", "BarcodeSE4500DetailSetting.dat",
};

std::vector<std::string> FilesOf(int engine) {
    switch (engine) {
        case 1:
            return {kAllFiles.begin(), kAllFiles.begin() + 3};
        case 2:
            return {kAllFiles.begin() + 3, kAllFiles.begin() + 7};
        case 3:
        case 5:
            return {kAllFiles.begin() + 7, kAllFiles.end()};
        default:
            return {};
    }
}

class SettingsTest : public vxtest::TerminalTest {
protected:
    void Start(int engine, int os = 2) {
        vxsim::TerminalSetup setup;
        setup.os = os;
        setup.engine = engine;
        StartTerminal(setup);
        ASSERT_NE(LoadWrapper(false), nullptr);
        m_platform = vxsim::ToUtf8(vxsim::PlatformAppFolder(os, u"Nand"));
        ASSERT_TRUE(vxtest::WriteHostFile(Host("\\App\\.keep"), ""));
    }
    std::string Host(const std::string& devicePath) {
        return vxsim::HostPath(vxsim::ToUtf16(devicePath));
    }
    // Puts every engine's files into a folder, each holding its origin.
    void Fill(const std::string& folder, const std::string& tag) {
        for (const std::string& f : kAllFiles)
            ASSERT_TRUE(vxtest::WriteHostFile(Host(folder + f), tag + f));
    }
    // The files of the folder and their content.
    std::map<std::string, std::string> Content(const std::string& folder) {
        std::map<std::string, std::string> out;
        for (const std::string& f : kAllFiles)
            if (vxtest::HostFileExists(Host(folder + f)))
                out[f] = vxtest::ReadHostFile(Host(folder + f));
        return out;
    }
    int Get(const char16_t* folder) { return VX_CALL(VXBarcodeGetBarcodeSetting)(folder); }
    int Set(const char16_t* folder) { return VX_CALL(VXBarcodeSetBarcodeSetting)(folder); }
    std::string m_platform;  // "\Nand\QZApp\"
};

// Fetching copies exactly the engine's files into the application's folder,
// overwriting what is there, and leaves the platform's files in place.
TEST_F(SettingsTest, FetchCopiesTheEngineFilesOnEveryEngineType) {
    const struct {
        int engine;
        int result;
    } cases[] = {{-1, -13}, {0, -13}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, -13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        Start(c.engine);
        Fill(m_platform, "platform:");
        ASSERT_TRUE(vxtest::WriteHostFile(Host("\\App\\Barcode2DAdd.dat"), "old"));
        EXPECT_EQ(Get(u"\\App"), c.result);
        std::map<std::string, std::string> expected;
        if (c.engine != 1) expected["Barcode2DAdd.dat"] = "old";
        for (const std::string& f : FilesOf(c.engine)) expected[f] = "platform:" + f;
        EXPECT_EQ(Content("\\App\\"), expected);
        EXPECT_EQ(Content(m_platform).size(), kAllFiles.size());
    }
}

// Handing back moves the files into the platform folder; the SE4500's files
// cannot be handed back, the SE4750's move both ways.
TEST_F(SettingsTest, HandBackMovesTheEngineFilesOnEveryEngineType) {
    const struct {
        int engine;
        int result;
    } cases[] = {{-1, -13}, {0, -13}, {1, 1}, {2, 1}, {3, -13}, {4, 1}, {5, 1}, {6, -13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        Start(c.engine);
        Fill(m_platform, "platform:");
        Fill("\\App\\", "app:");
        EXPECT_EQ(Set(u"\\App\\"), c.result);
        std::map<std::string, std::string> app, platform;
        for (const std::string& f : kAllFiles) {
            app[f] = "app:" + f;
            platform[f] = "platform:" + f;
        }
        if (c.result == 1)
            for (const std::string& f : FilesOf(c.engine)) {
                app.erase(f);
                platform[f] = "app:" + f;
            }
        EXPECT_EQ(Content("\\App\\"), app);
        EXPECT_EQ(Content(m_platform), platform);
    }
}

// Handing back copies every file first and then deletes, in the engine's
// order, only the copies that arrived: a copy made to fail (the first) and a
// file that is missing (the third) stay in place, seen through the relay.
TEST_F(SettingsTest, HandBackCopiesAllThenDeletesWhatArrivedInOrder) {
    Start(1);
    vxsim::SetRelay(vxsim::RelayMode::Modules);
    Fill(m_platform, "platform:");
    Fill("\\App\\", "app:");
    ASSERT_TRUE(std::filesystem::remove(Host("\\App\\Barcode2DDetailSetting.dat")));
    vxsim::ClearRelay();
    vxsim::FailNext(vxsim::Fault::CopyFile, ERROR_ACCESS_DENIED);
    EXPECT_EQ(Set(u"\\App\\"), 1);
    // The platform folder as the library spells it: the storage folder's name.
    const std::string app = "\"\\App\\", platform = "\"Nand\\QZApp\\";
    auto copy = [&](const char* file, const char* result) {
        return "CopyFileW(" + app + file + "\", " + platform + file + "\", FALSE) = " + result;
    };
    const std::vector<std::string> expected = {
        copy("Barcode2DAdd.dat", "FALSE err=5"),
        copy("Barcode2DSetting.dat", "TRUE err=5"),
        copy("Barcode2DDetailSetting.dat", "FALSE err=2"),
        "DeleteFileW(" + app + "Barcode2DSetting.dat\") = TRUE err=2",
    };
    EXPECT_EQ(vxtest::RelayCalls({"CopyFileW", "DeleteFileW"}), expected);
    EXPECT_TRUE(vxtest::HostFileExists(Host("\\App\\Barcode2DAdd.dat")));
    EXPECT_FALSE(vxtest::HostFileExists(Host("\\App\\Barcode2DSetting.dat")));
}

TEST_F(SettingsTest, OnlyTheFilesThatExistMove) {
    Start(2);
    ASSERT_TRUE(vxtest::WriteHostFile(Host("\\App\\BarcodeGEN6Basic.dat"), "mine"));
    EXPECT_EQ(Set(u"\\App"), 1);
    EXPECT_TRUE(Content("\\App\\").empty());
    EXPECT_EQ(Content(m_platform),
              (std::map<std::string, std::string>{{"BarcodeGEN6Basic.dat", "mine"}}));
    // Fetching into a folder that does not exist copies nothing and creates nothing.
    EXPECT_EQ(Get(u"\\NoSuchFolder"), 1);
    EXPECT_FALSE(vxtest::HostFileExists(Host("\\NoSuchFolder")));
}

// A copy that fails keeps the application's file: nothing is lost.
TEST_F(SettingsTest, AFileWhoseCopyFailedIsNotDeleted) {
    Start(5);
    Fill(m_platform, "platform:");
    Fill("\\App\\", "app:");
    const std::u16string locked = vxsim::ToUtf16(m_platform + "BarcodeSE4500Enable.dat");
    ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Set(u"\\App"), 1);
    auto app = Content("\\App\\");
    EXPECT_EQ(app.count("BarcodeSE4500Enable.dat"), 1u);
    EXPECT_EQ(app.count("BarcodeSE4500DetailSetting.dat"), 0u);
    auto platform = Content(m_platform);
    EXPECT_EQ(platform["BarcodeSE4500Enable.dat"], "platform:BarcodeSE4500Enable.dat");
    EXPECT_EQ(platform["BarcodeSE4500DetailSetting.dat"], "app:BarcodeSE4500DetailSetting.dat");
}

// The platform folder given as the application's folder, however spelled,
// loses nothing.
TEST_F(SettingsTest, ThePlatformFolderItselfLosesNothing) {
    Start(1);
    Fill(m_platform, "platform:");
    const std::u16string spellings[] = {vxsim::ToUtf16(m_platform), u"Nand\\QZApp",
                                        u"\\nand\\qzapp\\", u"\\\\Nand\\\\QZApp"};
    for (const std::u16string& folder : spellings) {
        SCOPED_TRACE(vxsim::ToUtf8(folder));
        EXPECT_EQ(Set(folder.c_str()), 1);
        EXPECT_EQ(Get(folder.c_str()), 1);
        EXPECT_EQ(Content(m_platform).size(), kAllFiles.size());
        EXPECT_EQ(Content(m_platform)["Barcode2DAdd.dat"], "platform:Barcode2DAdd.dat");
    }
}

// No folder means the calling program's folder; with or without the trailing
// backslash the folder names the same files.
TEST_F(SettingsTest, FolderFormsNameTheSameFiles) {
    Start(3);
    Fill(m_platform, "platform:");
    const std::string program = "\\Program Files\\Demo\\";
    for (const char16_t* folder : {static_cast<const char16_t*>(nullptr), u"\\Program Files\\Demo",
                                   u"\\Program Files\\Demo\\"}) {
        for (const std::string& f : FilesOf(3)) std::remove(Host(program + f).c_str());
        EXPECT_EQ(Get(folder), 1);
        EXPECT_EQ(Content(program).size(), 2u);
    }
}

TEST_F(SettingsTest, AFolderThousandsOfCharactersLongIsHandled) {
    Start(2);
    Fill(m_platform, "platform:");
    std::u16string folder;
    while (folder.size() < 6000) folder += u"\\deep";
    EXPECT_EQ(Get(folder.c_str()), 1);
    EXPECT_EQ(Set(folder.c_str()), 1);
    EXPECT_EQ(Content(m_platform).size(), kAllFiles.size());
}

TEST_F(SettingsTest, EachReleaseHasItsPlatformFolder) {
    for (int os : {1, 2, 3}) {
        SCOPED_TRACE(os);
        Start(2, os);
        Fill(m_platform, "platform:");
        EXPECT_EQ(Get(u"\\App"), 1);
        EXPECT_EQ(Content("\\App\\").size(), 4u);
    }
    EXPECT_EQ(vxsim::PlatformAppFolder(3, u"Nand"), u"\\Nand\\VOXAApp\\VX_BarcodeTray\\");
}

// Without the storage profile the folder is unknown: -1 before the engine's
// refusal, so even the EX25 answers -1.
TEST_F(SettingsTest, UnknownStorageFolderFailsBeforeAnythingMoves) {
    for (int engine : {2, 6}) {
        SCOPED_TRACE(engine);
        Start(engine);
        Fill(m_platform, "platform:");
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\NAND", 0, 0,
                                &key),
                  0);
        RegCloseKey(key);
        ASSERT_EQ(
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\NAND\\FATFS"), 0);
        EXPECT_EQ(Get(u"\\App"), -1);
        EXPECT_EQ(Set(u"\\App"), -1);
        EXPECT_TRUE(Content("\\App\\").empty());
    }
}

}  // namespace
