// Where device paths may lead: never out of root/ through a link, never to a
// name the file system refuses, never to a file written as a folder; and
// the platform's folder of built libraries seen read-only under \Windows.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/control.h"
#include "platform/windows.h"
#include "vx_test.h"

namespace {

namespace fs = std::filesystem;

class PathsTest : public vxtest::EmptyTerminalTest {
protected:
    void SetUp() override {
        EmptyTerminalTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be asked for here before the image is touched.
        if (HasFatalFailure()) return;
        fs::create_directories(vxsim::RootDir() + "/Nand");
        ASSERT_TRUE(vxtest::WriteHostFile(vxsim::RootDir() + "/Nand/e.txt", "inside"));
    }
};

// The caller owns the returned handle and must close it.
HANDLE Open(const char16_t* path, DWORD access, DWORD disposition) {
    return CreateFileW(path, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// A call that should fail: whether it did, with that error.
struct Refusal {
    const char* what;
    // True means the call failed. Each lambda turns its function's own failure value (FALSE, 0,
    // nullptr, INVALID_HANDLE_VALUE or INVALID_FILE_ATTRIBUTES) into that one answer.
    std::function<bool()> fails;
    DWORD error;
};

// Runs the cases in table order against the same image, so a call that wrongly succeeds can also
// upset the cases after it.
void ExpectRefused(const Refusal* begin, const Refusal* end) {
    for (const Refusal* c = begin; c != end; ++c) {
        // Neighbouring cases often expect the same error. Without this reset, a call that fails
        // without setting an error would pass on the value left by the case before.
        SetLastError(0xdeadbeef);
        EXPECT_TRUE(c->fails()) << c->what;
        EXPECT_EQ(c->error, GetLastError()) << c->what;
    }
}

// On failure nothing is called after CreateFileW, so its last error is still there for the caller
// to check. A handle opened against expectation is closed, so that it does not hold the file
// during later cases.
bool OpenFails(const char16_t* path, DWORD access, DWORD disposition) {
    HANDLE h = Open(path, access, disposition);
    if (h == INVALID_HANDLE_VALUE) return true;
    CloseHandle(h);
    return false;
}

// Links in root/, to a folder and a file outside it and to a folder inside
// it: no call follows any of them, whatever it does with the path.
TEST_F(PathsTest, NoPathFollowsALinkOutOfTheImageOrInsideIt) {
    vxtest::TempDir outside{"vxoutside"};
    ASSERT_TRUE(vxtest::WriteHostFile(outside.path() + "/secret.txt", "host"));
    const std::string root = vxsim::RootDir();
    fs::create_directory_symlink(outside.path(), root + "/link");
    fs::create_symlink(outside.path() + "/secret.txt", root + "/Nand/filelink");
    // The target lies within root/, so comparing the resolved path with root/ would not be enough
    // to refuse this link. The case for \inner\e.txt expects it to be refused like the others.
    fs::create_directory_symlink(root + "/Nand", root + "/inner");
    // The loader reports a link as ERROR_MOD_NOT_FOUND, where the other functions give
    // ERROR_ACCESS_DENIED. The last case goes through no link: its three ".." steps stop at the
    // root, so the path means \secret.txt, which does not exist there.
    const Refusal cases[] = {
        {"read through a folder link",
         [] { return OpenFails(u"\\link\\secret.txt", GENERIC_READ, OPEN_EXISTING); },
         ERROR_ACCESS_DENIED},
        {"the link's name in another case",
         [] { return OpenFails(u"\\LINK\\secret.txt", GENERIC_READ, OPEN_EXISTING); },
         ERROR_ACCESS_DENIED},
        {"a link inside the image",
         [] { return OpenFails(u"\\inner\\e.txt", GENERIC_READ, OPEN_EXISTING); },
         ERROR_ACCESS_DENIED},
        {"read a file link",
         [] { return OpenFails(u"\\Nand\\filelink", GENERIC_READ, OPEN_EXISTING); },
         ERROR_ACCESS_DENIED},
        {"truncate a file link",
         [] { return OpenFails(u"\\Nand\\filelink", GENERIC_WRITE, CREATE_ALWAYS); },
         ERROR_ACCESS_DENIED},
        {"create through a folder link",
         [] { return OpenFails(u"\\link\\new.txt", GENERIC_WRITE, CREATE_NEW); },
         ERROR_ACCESS_DENIED},
        {"copy out of a link",
         [] { return !CopyFileW(u"\\link\\secret.txt", u"\\Nand\\copy.txt", FALSE); },
         ERROR_ACCESS_DENIED},
        {"copy into a link",
         [] { return !CopyFileW(u"\\Nand\\e.txt", u"\\link\\secret.txt", FALSE); },
         ERROR_ACCESS_DENIED},
        {"copy onto a file link",
         [] { return !CopyFileW(u"\\Nand\\e.txt", u"\\Nand\\filelink", FALSE); },
         ERROR_ACCESS_DENIED},
        {"delete a file link", [] { return !DeleteFileW(u"\\Nand\\filelink"); },
         ERROR_ACCESS_DENIED},
        {"attributes through a link",
         [] { return GetFileAttributesW(u"\\link\\secret.txt") == INVALID_FILE_ATTRIBUTES; },
         ERROR_ACCESS_DENIED},
        {"make a file link read-only",
         [] { return !SetFileAttributesW(u"\\Nand\\filelink", FILE_ATTRIBUTE_READONLY); },
         ERROR_ACCESS_DENIED},
        {"a folder through a link", [] { return !CreateDirectoryW(u"\\link\\made", nullptr); },
         ERROR_ACCESS_DENIED},
        {"a version through a link",
         [] {
             DWORD handle;
             return GetFileVersionInfoSizeW(u"\\link\\secret.txt", &handle) == 0;
         },
         ERROR_ACCESS_DENIED},
        {"a library through a link", [] { return LoadLibraryW(u"\\link\\secret.txt") == nullptr; },
         ERROR_MOD_NOT_FOUND},
        {"\"..\" stays at the root",
         [] { return OpenFails(u"\\..\\..\\..\\secret.txt", GENERIC_READ, OPEN_EXISTING); },
         ERROR_FILE_NOT_FOUND},
    };
    ExpectRefused(std::begin(cases), std::end(cases));
    // An error code does not show that the target was left alone. The unchanged text proves that
    // neither the truncating open nor the copies reached the host file.
    EXPECT_EQ("host", vxtest::ReadHostFile(outside.path() + "/secret.txt"));
    // Comparing the whole listing catches both directions: secret.txt would be missing after a
    // delete, and new.txt or made would show up after a create.
    EXPECT_EQ((std::vector<std::string>{"secret.txt"}), [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(outside.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }());
    struct stat st;
    // The read-only case would show on the host as a lost owner write bit.
    ASSERT_EQ(0, stat((outside.path() + "/secret.txt").c_str(), &st));
    EXPECT_TRUE(st.st_mode & S_IWUSR) << "the host file was made read-only";
    // A refused copy must not leave an empty destination behind either.
    EXPECT_FALSE(fs::exists(root + "/Nand/copy.txt"));
}

// The control interface maps no path through a link either, so that
// rebuilding an image never writes outside it.
TEST_F(PathsTest, RebuildingAnImageWritesNothingThroughALink) {
    vxsim::StopTerminal();
    vxtest::TempDir outside{"vxoutside"};
    vxsim::TerminalSetup setup;  // Module.inf in \Nand\QZApp
    std::string error;
    // This first build has to succeed with a real QZApp folder, so that the failure of the same
    // call below can be put down to the link alone.
    ASSERT_TRUE(vxsim::BuildTerminal(m_dir.path(), setup, &error, vxsim::ExistingImage::Replace))
        << error;
    const std::string folder = m_dir.path() + "/root/Nand/QZApp";
    // The real folder has to go first, because a symlink cannot be created under a name already in
    // use.
    fs::remove_all(folder);
    fs::create_directory_symlink(outside.path(), folder);
    EXPECT_FALSE(vxsim::BuildTerminal(m_dir.path(), setup, &error, vxsim::ExistingImage::Replace));
    // The build must stop before it writes through the link; a false result alone would also fit a
    // build that failed halfway.
    EXPECT_TRUE(fs::is_empty(outside.path()));
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
    // An empty string means that the path is not mapped. The check on e.txt shows that HostPath
    // does not simply answer that way for everything.
    EXPECT_EQ("", vxsim::HostPath(u"\\Nand\\QZApp\\Module.inf"));
    EXPECT_NE("", vxsim::HostPath(u"\\Nand\\e.txt"));
}

// An image reached through a linked folder works as any other; its root/
// must be its own folder.
TEST_F(PathsTest, AnImageReachedThroughALinkedFolderWorks) {
    vxsim::StopTerminal();
    vxtest::TempDir links{"vxlinks"};
    const std::string linked = links.path() + "/image";
    // The link stands above the image: the path to root/ passes through it, but root/ itself is a
    // real folder.
    fs::create_directory_symlink(m_dir.path(), linked);
    std::string error;
    ASSERT_TRUE(vxsim::StartTerminal(linked, &error)) << error;
    HANDLE h = Open(u"\\Nand\\e.txt", GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    // TRUE makes the copy fail if the destination exists, so f.txt must be new here.
    EXPECT_TRUE(CopyFileW(u"\\Nand\\e.txt", u"\\Nand\\f.txt", TRUE));

    const std::string built = vxsim::PlatformLibraryDir() + "/vxtest_app.dll";
    // The library part depends on the build; without vxtest_app.dll the rest of the test still
    // runs.
    if (fs::exists(built)) {
        fs::copy_file(built, vxsim::RootDir() + "/Nand/app.dll");
        HMODULE module = LoadLibraryW(u"\\Nand\\app.dll");
        ASSERT_NE(nullptr, module);
        WCHAR name[MAX_PATH] = {};
        GetModuleFileNameW(module, name, MAX_PATH);
        // The module must be named by its device path, with no trace of the host folder or the
        // link.
        EXPECT_EQ(u"\\Nand\\app.dll", std::u16string(name));
        FreeLibrary(module);
    }

    // From here the arrangement is reversed: the image folder is reached directly, and its root/
    // is the link. The terminal still starts, but opening a file is denied.
    vxsim::StopTerminal();
    const std::string elsewhere = links.path() + "/elsewhere";
    fs::create_directories(elsewhere + "/Nand");
    // A file of the same name waits behind the link, so the denial below cannot be mistaken for a
    // missing file.
    vxtest::WriteHostFile(elsewhere + "/Nand/e.txt", "elsewhere");
    fs::remove_all(m_dir.path() + "/root");
    fs::create_directory_symlink(elsewhere, m_dir.path() + "/root");
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(OpenFails(u"\\Nand\\e.txt", GENERIC_READ, OPEN_EXISTING));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
}

// Names with characters the file system refuses, and file names written as
// folders (with a trailing separator), fail with ERROR_INVALID_NAME.
TEST_F(PathsTest, InvalidNamesAndFileNamesWrittenAsFolders) {
    const Refusal cases[] = {
        {"*", [] { return OpenFails(u"\\Nand\\*.txt", GENERIC_WRITE, CREATE_ALWAYS); },
         ERROR_INVALID_NAME},
        {"? and |", [] { return OpenFails(u"a?b|c", GENERIC_WRITE, CREATE_ALWAYS); },
         ERROR_INVALID_NAME},
        {"\" < >", [] { return OpenFails(u"\\Nand\\\"<x>\"", GENERIC_READ, OPEN_EXISTING); },
         ERROR_INVALID_NAME},
        {"a control character",
         [] { return OpenFails(u"\\Nand\\tab\there", GENERIC_WRITE, CREATE_ALWAYS); },
         ERROR_INVALID_NAME},
        {"in a folder's name",
         [] { return OpenFails(u"\\Na*nd\\e.txt", GENERIC_READ, OPEN_EXISTING); },
         ERROR_INVALID_NAME},
        {"copy to a wildcard", [] { return !CopyFileW(u"\\Nand\\e.txt", u"\\Nand\\?", FALSE); },
         ERROR_INVALID_NAME},
        {"version of a wildcard",
         [] {
             DWORD handle;
             return GetFileVersionInfoSizeW(u"\\Nand\\*.dll", &handle) == 0;
         },
         ERROR_INVALID_NAME},
        {"open a file as a folder",
         [] { return OpenFails(u"\\Nand\\e.txt\\", GENERIC_READ, OPEN_EXISTING); },
         ERROR_INVALID_NAME},
        {"create a file as a folder",
         [] { return OpenFails(u"\\Nand\\new.txt\\", GENERIC_WRITE, CREATE_ALWAYS); },
         ERROR_INVALID_NAME},
        {"copy from a file as a folder",
         [] { return !CopyFileW(u"\\Nand\\e.txt\\", u"\\Nand\\f.txt", FALSE); },
         ERROR_INVALID_NAME},
        {"copy to a file as a folder",
         [] { return !CopyFileW(u"\\Nand\\e.txt", u"\\Nand\\f.txt\\", FALSE); },
         ERROR_INVALID_NAME},
        {"delete a file as a folder", [] { return !DeleteFileW(u"\\Nand\\e.txt\\"); },
         ERROR_INVALID_NAME},
        {"attributes of a file as a folder",
         [] { return GetFileAttributesW(u"\\Nand\\e.txt\\") == INVALID_FILE_ATTRIBUTES; },
         ERROR_INVALID_NAME},
        // Folders handed to the version and loader functions fail as ever.
        {"version of a folder",
         [] {
             DWORD handle;
             return GetFileVersionInfoSizeW(u"\\Nand\\", &handle) == 0;
         },
         ERROR_FILE_NOT_FOUND},
        {"library of a folder", [] { return LoadLibraryW(u"\\Nand\\") == nullptr; },
         ERROR_MOD_NOT_FOUND},
        {"library of a file as a folder",
         [] { return LoadLibraryW(u"\\Windows\\vxtest_app.dll\\") == nullptr; },
         ERROR_MOD_NOT_FOUND},
    };
    ExpectRefused(std::begin(cases), std::end(cases));
    // Had a trailing separator merely been dropped, the refused create and copy would have left
    // new.txt and f.txt here.
    EXPECT_FALSE(fs::exists(vxsim::RootDir() + "/Nand/new.txt"));
    EXPECT_FALSE(fs::exists(vxsim::RootDir() + "/Nand/f.txt"));
    EXPECT_EQ("inside", vxtest::ReadHostFile(vxsim::RootDir() + "/Nand/e.txt"));
    // A folder may be written with its trailing separator.
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesW(u"\\Nand\\"));
    EXPECT_TRUE(CreateDirectoryW(u"\\Nand\\made\\", nullptr));
    EXPECT_TRUE(fs::is_directory(vxsim::RootDir() + "/Nand/made"));
}

// A library the loader finds in the platform's folder is where its module
// name says: \Windows shows that folder, for reading only, without a link.
TEST_F(PathsTest, PlatformLibrariesShowReadOnlyUnderWindows) {
    const std::string built = vxsim::PlatformLibraryDir() + "/QZ_Barcode2D.dll";
    if (!fs::exists(built)) GTEST_SKIP() << "engine libraries not built";
    // The name lacks its extension and is in lower case. The loader has to supply both, and the
    // module name below must show the spelling on disk.
    HMODULE module = LoadLibraryW(u"qz_barcode2d");
    ASSERT_NE(nullptr, module);
    WCHAR name[MAX_PATH] = {};
    GetModuleFileNameW(module, name, MAX_PATH);
    const std::u16string path(name);
    EXPECT_EQ(u"\\Windows\\QZ_Barcode2D.dll", path);
    FreeLibrary(module);

    // The comparison is exact, so no other attribute bit may be set.
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY), GetFileAttributesW(path.c_str()));
    DWORD handle = 0;
    EXPECT_NE(0u, GetFileVersionInfoSizeW(path.c_str(), &handle));
    // Neither the folder nor the file is spelled as stored, so the view must ignore case in both
    // parts.
    HANDLE h = Open(u"\\WINDOWS\\qz_barcode2d.DLL", GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    EXPECT_TRUE(CopyFileW(path.c_str(), u"\\Nand\\copy.dll", FALSE));
    // Being read-only belongs to the view: a copy taken from it is an ordinary file.
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_NORMAL), GetFileAttributesW(u"\\Nand\\copy.dll"));

    // The truncate case asks for read access, so the refusal has to come from CREATE_ALWAYS
    // itself. The lambdas hold path by reference, which works because they run while it is in
    // scope.
    const Refusal cases[] = {
        {"write", [&] { return OpenFails(path.c_str(), GENERIC_WRITE, OPEN_EXISTING); },
         ERROR_ACCESS_DENIED},
        {"truncate", [&] { return OpenFails(path.c_str(), GENERIC_READ, CREATE_ALWAYS); },
         ERROR_ACCESS_DENIED},
        {"delete", [&] { return !DeleteFileW(path.c_str()); }, ERROR_ACCESS_DENIED},
        {"copy onto", [&] { return !CopyFileW(u"\\Nand\\e.txt", path.c_str(), FALSE); },
         ERROR_ACCESS_DENIED},
        {"clear read-only", [&] { return !SetFileAttributesW(path.c_str(), 0); },
         ERROR_ACCESS_DENIED},
    };
    ExpectRefused(std::begin(cases), std::end(cases));
    EXPECT_TRUE(fs::exists(built));
    // The view is no link or copy in the image.
    EXPECT_TRUE(fs::is_empty(vxsim::RootDir() + "/Windows"));

    // Without "@platform" among the loader folders the view is gone.
    vxsim::Profile profile = vxsim::CurrentProfile();
    // The loader still searches \Windows, but that folder is empty in the image. The path that had
    // attributes above is now not found, and loading by name fails too.
    profile.loaderFolders = {u"\\Windows"};
    vxsim::UpdateProfile(profile);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(nullptr, LoadLibraryW(u"QZ_Barcode2D.dll"));
}

// The version functions take a bare name as a path from the root: they do
// not search where the loader does.
TEST_F(PathsTest, VersionOfABareNameIsAPathFromTheRoot) {
    const std::string built = vxsim::PlatformLibraryDir() + "/QZ_Barcode2D.dll";
    if (!fs::exists(built)) GTEST_SKIP() << "engine libraries not built";
    DWORD handle = 0;
    SetLastError(0xdeadbeef);
    // The library exists in the platform's folder, where the loader would find it by this name, so
    // the failure shows that no such search takes place.
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(u"QZ_Barcode2D.dll", &handle));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    // With a copy in the root, the same bare name succeeds.
    fs::copy_file(built, vxsim::RootDir() + "/QZ_Barcode2D.dll");
    EXPECT_NE(0u, GetFileVersionInfoSizeW(u"QZ_Barcode2D.dll", &handle));
}

}  // namespace
