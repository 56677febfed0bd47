// The image's own files when someone else gets at the folder: links planted
// where the write-back makes its temporary files, and the image deleted and
// made again under a program that holds it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/control.h"
#include "platform/windows.h"
#include "vx_test.h"

namespace {

namespace fs = std::filesystem;

class ImageFilesTest : public vxtest::EmptyTerminalTest {
protected:
    bool IsLink(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    // The names in the image folder that hold ".tmp.".
    std::set<std::string> Temporaries() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.find(".tmp.") != std::string::npos) names.insert(name);
        }
        return names;
    }
};

// A link planted at the name the write-back's temporary file once had
// (NAME.tmp.<pid>) leads nowhere: the file it points to keeps its content,
// and registry.reg and profile.ini stay plain files holding the change.
TEST_F(ImageFilesTest, AWriteBackNeverFollowsALinkAtATemporaryName) {
    vxtest::TempDir outside("vxout");
    const std::string pid = std::to_string(getpid());
    std::set<std::string> planted;
    for (const char* name : {"registry.reg", "profile.ini"}) {
        const std::string target = outside.path() + "/" + name;
        ASSERT_TRUE(vxtest::WriteHostFile(target, "not the image's"));
        const std::string link = std::string(name) + ".tmp." + pid;
        fs::create_symlink(target, m_dir.path() + "/" + link);
        planted.insert(link);
    }

    ASSERT_TRUE(vxtest::WriteRegString(u"Ident", u"OrigName", u"VX7"));
    vxsim::Profile profile = vxsim::CurrentProfile();
    profile.ansiCodePage = 1251;
    vxsim::UpdateProfile(profile);

    for (const char* name : {"registry.reg", "profile.ini"}) {
        EXPECT_EQ("not the image's", vxtest::ReadHostFile(outside.path() + "/" + name)) << name;
        EXPECT_FALSE(IsLink(m_dir.path() + "/" + name)) << name << " became a link";
    }
    EXPECT_NE(std::string::npos,
              vxtest::ReadHostFile(m_dir.path() + "/registry.reg").find("\"OrigName\"=\"VX7\""));
    EXPECT_NE(std::string::npos,
              vxtest::ReadHostFile(m_dir.path() + "/profile.ini").find("ansi_code_page = 1251"));
    EXPECT_EQ(planted, Temporaries()) << "the write-back left a temporary file";
}

}  // namespace
