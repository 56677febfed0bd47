// Making an image where something already lies: a folder holding other files
// is never touched, an image is replaced only when asked, and replacing keeps
// the files the user added under root/.
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/control.h"
#include "vx_test.h"

namespace {

namespace fs = std::filesystem;

// Every file and folder below dir with its content ("/" for a folder).
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        files[rel] = e.is_directory() ? "/" : vxtest::ReadHostFile(e.path().string());
    }
    return files;
}

vxsim::TerminalSetup SetupOf(int engine, vxsim::Detection detection) {
    vxsim::TerminalSetup setup;
    setup.engine = engine;
    setup.detection = detection;
    return setup;
}

// A folder that is not an image, whatever it holds, is refused with every file
// as it was, replace asked or not.
TEST(ImageReplace, AFolderHoldingOtherFilesIsLeftAlone) {
    vxtest::TempDir dir("vximg");
    const std::string d = dir.path();
    ASSERT_TRUE(vxtest::WriteHostFile(d + "/logs/keep.log", "mine"));
    ASSERT_TRUE(vxtest::WriteHostFile(d + "/root/notes.txt", "mine too"));
    ASSERT_TRUE(vxtest::WriteHostFile(d + "/profile.ini", "not an image without registry.reg"));
    const auto before = Snapshot(d);
    for (auto existing : {vxsim::ExistingImage::Refuse, vxsim::ExistingImage::Replace}) {
        std::string error;
        EXPECT_FALSE(vxsim::BuildTerminal(d, vxsim::TerminalSetup(), &error, existing));
        EXPECT_NE(error.find("is not a terminal image"), std::string::npos) << error;
        EXPECT_FALSE(vxsim::CreateTerminal(d, vxsim::Profile(), &error, existing));
        EXPECT_EQ(Snapshot(d), before);
    }
    std::string error;
    EXPECT_FALSE(vxsim::CreateTerminal(d + "/profile.ini", vxsim::Profile(), &error,
                                       vxsim::ExistingImage::Replace));
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
}

// A folder every user may write, or another user's, is not built into: its
// owner could swap the libraries a program on the image loads.
TEST(ImageReplace, AFolderOthersMayWriteIsRefused) {
    vxtest::TempDir dir("vximg");
    const std::string d = dir.path() + "/img";
    fs::create_directory(d);
    fs::permissions(d, fs::perms::all);
    std::string error;
    for (auto existing : {vxsim::ExistingImage::Refuse, vxsim::ExistingImage::Replace}) {
        EXPECT_FALSE(vxsim::BuildTerminal(d, vxsim::TerminalSetup(), &error, existing));
        EXPECT_NE(error.find("may be written by every user"), std::string::npos) << error;
        EXPECT_TRUE(fs::is_empty(d));
    }
    fs::permissions(d, fs::perms::owner_all);
    if (geteuid() == 0) {
        ASSERT_EQ(0, chown(d.c_str(), 65534, 65534));
        EXPECT_FALSE(vxsim::BuildTerminal(d, vxsim::TerminalSetup(), &error));
        EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
        EXPECT_TRUE(fs::is_empty(d));
        ASSERT_EQ(0, chown(d.c_str(), 0, 0));
    }
    ASSERT_TRUE(vxsim::BuildTerminal(d, vxsim::TerminalSetup(), &error)) << error;
}

TEST(ImageReplace, AnImageIsReplacedOnlyWhenAsked) {
    vxtest::TempDir dir("vximg");
    const std::string d = dir.path() + "/img";  // missing: made
    std::string error;
    ASSERT_TRUE(vxsim::BuildTerminal(d, SetupOf(3, vxsim::Detection::ModuleFile), &error)) << error;
    const std::string inf = d + "/root/Nand/QZApp/Module.inf";
    const std::string library = d + "/root/Nand/QZApp/QZ_Barcode2D_SE4500.dll";
    ASSERT_TRUE(vxtest::HostFileExists(inf));
    ASSERT_TRUE(vxtest::WriteHostFile(d + "/root/Nand/QZApp/user.cfg", "user"));
    ASSERT_TRUE(vxtest::WriteHostFile(d + "/root/Windows/mine.dll", "user"));
    ASSERT_TRUE(vxtest::WriteHostFile(d + "/logs/console.log", "old console"));

    const auto before = Snapshot(d);
    EXPECT_FALSE(vxsim::BuildTerminal(d, SetupOf(0, vxsim::Detection::Switch), &error));
    EXPECT_NE(error.find("already holds a terminal image"), std::string::npos) << error;
    EXPECT_EQ(Snapshot(d), before);

    // Replaced by a switch-detected SE955: the old Module.inf and SE4500
    // library would still be found, so they go; the user's files stay.
    ASSERT_TRUE(vxsim::BuildTerminal(d, SetupOf(0, vxsim::Detection::Switch), &error,
                                     vxsim::ExistingImage::Replace))
        << error;
    EXPECT_FALSE(vxtest::HostFileExists(inf));
    EXPECT_FALSE(vxtest::HostFileExists(library));
    EXPECT_TRUE(vxtest::HostFileExists(d + "/root/Nand/QZApp/QZ_Barcode1D.dll"));
    EXPECT_EQ(vxtest::ReadHostFile(d + "/root/Nand/QZApp/user.cfg"), "user");
    EXPECT_EQ(vxtest::ReadHostFile(d + "/root/Windows/mine.dll"), "user");
    EXPECT_FALSE(vxtest::HostFileExists(d + "/logs/console.log"));
    EXPECT_NE(vxtest::ReadHostFile(d + "/registry.reg").find("\"Scanner\""), std::string::npos);

    // The replaced image runs as built.
    ASSERT_TRUE(vxsim::StartTerminal(d, &error)) << error;
    vxsim::StopTerminal();
}

}  // namespace
