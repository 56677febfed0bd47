// The image's own files when someone else gets at the folder or the disk
// fails: links planted where the write-back makes its temporary files, a full
// or read-only disk (through the storage fault switch, and on a real small
// tmpfs where mounting is allowed), a lock that cannot be opened, and the
// image deleted and made again under a program that holds it.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/channel.h"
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

// Sets a storage fault for the life of the object.
class StorageFaultScope {
public:
    StorageFaultScope(vxsim::StoragePart part, vxsim::StorageFault fault) : m_part(part) {
        vxsim::SetStorageFault(part, fault);
    }
    ~StorageFaultScope() { vxsim::SetStorageFault(m_part, vxsim::StorageFault::None); }

private:
    vxsim::StoragePart m_part;
};

LONG SetDword(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
}

// The value names of a key, in the order the registry enumerates them.
std::vector<std::u16string> ValueNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[64];
        DWORD size = 64;
        if (RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != 0) break;
        names.emplace_back(name, size);
    }
    return names;
}

// Replacing an image (vxterm new --force) on a full disk fails and leaves
// the image it found: its profile, hive and logs as they were.
TEST_F(ImageFilesTest, AReplaceThatCannotWriteLeavesTheImageAsItWas) {
    vxtest::TempDir other("vxreplace");
    std::string error;
    vxsim::Profile old;
    old.ansiCodePage = 1251;
    ASSERT_TRUE(vxsim::CreateTerminal(other.path(), old, &error)) << error;
    const std::string hive =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Ident]\r\n\"OrigName\"=\"VX7\"\r\n\r\n";
    ASSERT_TRUE(vxtest::WriteHostFile(other.path() + "/registry.reg", hive));
    ASSERT_TRUE(vxtest::WriteHostFile(other.path() + "/logs/console.log", "kept\r\n"));
    const std::string profile = vxtest::ReadHostFile(other.path() + "/profile.ini");
    {
        StorageFaultScope full(vxsim::StoragePart::ImageFiles, vxsim::StorageFault::NoSpace);
        EXPECT_FALSE(vxsim::CreateTerminal(other.path(), vxsim::Profile(), &error,
                                           vxsim::ExistingImage::Replace));
    }
    EXPECT_EQ(error, "cannot write " + other.path() + "/profile.ini; the image was left as it was");
    EXPECT_EQ(vxtest::ReadHostFile(other.path() + "/profile.ini"), profile);
    EXPECT_EQ(vxtest::ReadHostFile(other.path() + "/registry.reg"), hive);
    EXPECT_EQ(vxtest::ReadHostFile(other.path() + "/logs/console.log"), "kept\r\n");
    // Once it can write, the replace goes through.
    ASSERT_TRUE(vxsim::CreateTerminal(other.path(), vxsim::Profile(), &error,
                                      vxsim::ExistingImage::Replace))
        << error;
    EXPECT_FALSE(fs::exists(other.path() + "/logs/console.log"));
    EXPECT_EQ(vxtest::ReadHostFile(other.path() + "/registry.reg").find("VX7"), std::string::npos);
}

// A change whose write-back fails answers the disk's error and is not kept
// in memory either, nor in what the next write-back writes (of another key
// or of this one); what answered success is in registry.reg after a restart,
// and nothing is left behind.
TEST_F(ImageFilesTest, AChangeThatCannotBeWrittenAnswersAnErrorAndIsNotKept) {
    struct Case {
        vxsim::StorageFault fault;
        LONG error;
    } const cases[] = {
        {vxsim::StorageFault::NoSpace, ERROR_DISK_FULL},
        {vxsim::StorageFault::ReadOnly, ERROR_WRITE_PROTECT},
        {vxsim::StorageFault::AccessDenied, ERROR_ACCESS_DENIED},
    };
    HKEY key = nullptr;
    ASSERT_EQ(
        0, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Soft", 0, nullptr, 0, 0, nullptr, &key, nullptr));
    ASSERT_EQ(0, SetDword(key, u"First", 1));
    ASSERT_EQ(0, SetDword(key, u"Second", 2));
    ASSERT_EQ(0, SetDword(key, u"Third", 3));
    HKEY sub = nullptr;
    ASSERT_EQ(0, RegCreateKeyExW(key, u"Sub", 0, nullptr, 0, 0, nullptr, &sub, nullptr));
    ASSERT_EQ(0, RegCloseKey(sub));
    ASSERT_TRUE(vxtest::WriteRegDword(u"Elsewhere", u"Count", 0));
    const std::vector<std::u16string> order = {u"First", u"Second", u"Third"};
    const std::string kept =
        "[HKEY_LOCAL_MACHINE\\Soft]\r\n\"First\"=dword:00000001\r\n\"Second\"=dword:00000002\r\n"
        "\"Third\"=dword:00000003\r\n\r\n[HKEY_LOCAL_MACHINE\\Soft\\Sub]\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Elsewhere]\r\n";
    HKEY made = nullptr;
    const std::pair<const char*, std::function<LONG()>> changes[] = {
        {"a new value", [&] { return SetDword(key, u"New", 9); }},
        {"a changed value", [&] { return SetDword(key, u"Second", 20); }},
        {"a deleted value", [&] { return RegDeleteValueW(key, u"Second"); }},
        {"a deleted key", [&] { return RegDeleteKeyW(key, u"Sub"); }},
        {"new keys",
         [&] {
             made = reinterpret_cast<HKEY>(0x1);
             return RegCreateKeyExW(key, u"Made\\Deeper", 0, nullptr, 0, 0, nullptr, &made,
                                    nullptr);
         }},
    };

    DWORD count = 0;
    for (const Case& c : cases) {
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(std::to_string(c.error) + ", " + what);
            const std::string saved = vxtest::ReadHostFile(m_dir.path() + "/registry.reg");
            {
                StorageFaultScope fault(vxsim::StoragePart::ImageFiles, c.fault);
                EXPECT_EQ(c.error, change());
            }
            EXPECT_EQ(nullptr, made);
            DWORD value = 0;
            EXPECT_FALSE(vxtest::ReadRegDword(u"Soft", u"New", &value));
            EXPECT_TRUE(vxtest::ReadRegDword(u"Soft", u"Second", &value));
            EXPECT_EQ(2u, value);
            EXPECT_EQ(order, ValueNames(key));  // a deleted value is back in its place
            EXPECT_TRUE(vxtest::RegKeyExists(u"Soft\\Sub"));
            EXPECT_FALSE(vxtest::RegKeyExists(u"Soft\\Made"));
            EXPECT_EQ(saved, vxtest::ReadHostFile(m_dir.path() + "/registry.reg"));
            EXPECT_TRUE(Temporaries().empty());
            ASSERT_TRUE(vxtest::WriteRegDword(u"Elsewhere", u"Count", ++count));
            EXPECT_NE(std::string::npos,
                      vxtest::ReadHostFile(m_dir.path() + "/registry.reg").find(kept));
        }
    }
    ASSERT_EQ(0, SetDword(key, u"After", 4));
    ASSERT_EQ(0, RegCloseKey(key));
    vxsim::StopTerminal();
    std::string error;
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
    DWORD value = 0;
    EXPECT_TRUE(vxtest::ReadRegDword(u"Soft", u"After", &value));
    EXPECT_EQ(4u, value);
    EXPECT_TRUE(vxtest::ReadRegDword(u"Soft", u"Second", &value));
    EXPECT_EQ(2u, value);
    EXPECT_FALSE(vxtest::ReadRegDword(u"Soft", u"New", &value));
    EXPECT_FALSE(vxtest::RegKeyExists(u"Soft\\Made"));
}

// Each write-back writes every key's lines as they stand, in hive order,
// however the changes before it moved them: lines grown or shrunk before
// others, keys made or deleted between others, changes undone after a
// failed write-back, and a delete that failed putting a subtree back.
TEST_F(ImageFilesTest, EachWriteBackHoldsEveryKeyAsItStands) {
    // The keys below "Model", in hive order, with their dwords: the last
    // lines of registry.reg.
    struct Key {
        std::u16string path;
        std::vector<std::pair<std::u16string, DWORD>> values;
    };
    std::vector<Key> model;
    const auto expected = [&] {
        std::string text;
        for (const Key& key : model) {
            text += "[HKEY_LOCAL_MACHINE\\" + vxsim::ToUtf8(key.path) + "]\r\n";
            for (const auto& [name, value] : key.values) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%08x", value);
                text += "\"" + vxsim::ToUtf8(name) + "\"=dword:" + digits + "\r\n";
            }
            text += "\r\n";
        }
        return text;
    };
    const auto at = [&](const std::u16string& path) {
        return std::find_if(model.begin(), model.end(),
                            [&](const Key& key) { return key.path == path; });
    };
    const auto set = [&](const std::u16string& path, const std::u16string& name, DWORD value) {
        ASSERT_TRUE(vxtest::WriteRegDword(path, name, value));
        auto& values = at(path)->values;
        auto it = std::find_if(values.begin(), values.end(),
                               [&](const auto& v) { return v.first == name; });
        if (it == values.end())
            values.emplace_back(name, value);
        else
            it->second = value;
    };
    const auto check = [&](const char* step) {
        const std::string text = vxtest::ReadHostFile(m_dir.path() + "/registry.reg");
        const std::string want = expected();
        EXPECT_TRUE(text.size() >= want.size() &&
                    text.compare(text.size() - want.size(), want.size(), want) == 0)
            << step << ": registry.reg ends\n"
            << text.substr(text.size() > want.size() + 200 ? text.size() - want.size() - 200 : 0)
            << "\ninstead of\n"
            << want;
    };

    for (const char16_t* path : {u"Model", u"Model\\A", u"Model\\B", u"Model\\C", u"Model\\D"}) {
        model.push_back({path, {}});
        if (model.size() > 1) set(path, u"V", 1);
    }
    // Lines enough after the others that a place in an older text still
    // lies within a newer one.
    for (const char16_t* name : {u"W", u"X", u"Y", u"Z"}) set(u"Model\\D", name, 7);
    check("made");
    set(u"Model\\A", u"A longer name", 2);
    check("a key's lines grown before others");
    set(u"Model\\C", u"V", 3);
    check("a key changed after the moved ones");
    model.insert(at(u"Model\\B"), {u"Model\\A\\Inner", {}});
    set(u"Model\\A\\Inner", u"W", 4);
    check("a key made between others");
    HKEY a = nullptr;
    ASSERT_EQ(0, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Model\\A", 0, 0, &a));
    ASSERT_EQ(0, RegDeleteValueW(a, u"A longer name"));
    at(u"Model\\A")->values.pop_back();
    check("a key's lines shrunk before others");
    ASSERT_EQ(0, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Model\\B"));
    model.erase(at(u"Model\\B"));
    check("a key deleted between others");
    {
        StorageFaultScope fault(vxsim::StoragePart::ImageFiles, vxsim::StorageFault::NoSpace);
        EXPECT_EQ(ERROR_DISK_FULL, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Model\\A"));
    }
    set(u"Model\\C", u"V", 5);
    check("after a failed delete, a change after it");
    {
        StorageFaultScope fault(vxsim::StoragePart::ImageFiles, vxsim::StorageFault::NoSpace);
        EXPECT_EQ(ERROR_DISK_FULL, SetDword(a, u"V", 9));
        EXPECT_EQ(ERROR_DISK_FULL, SetDword(a, u"New", 9));
    }
    set(u"Model\\C", u"V", 8);
    check("after failed changes of values, a change after them");
    set(u"Model", u"First", 6);
    check("the first key's lines grown");
    ASSERT_EQ(0, RegCloseKey(a));
}

// A log that cannot be written never fails the call that logs; the files a
// program writes through the platform answer the disk's error, and a copy
// that fails leaves the old destination whole.
TEST_F(ImageFilesTest, LogsNeverFailACallAndTheDevicesFilesAnswerTheDisksError) {
    {
        StorageFaultScope logs(vxsim::StoragePart::Logs, vxsim::StorageFault::NoSpace);
        OutputDebugStringW(u"not on disk\r\n");
        EXPECT_EQ(IDOK, MessageBoxW(nullptr, u"text", u"caption", MB_OK));
        EXPECT_TRUE(vxtest::WriteRegDword(u"Soft", u"Logged", 1));
    }
    EXPECT_EQ(u"not on disk\r\n", vxsim::ConsoleText());
    EXPECT_EQ("", vxtest::ReadHostFile(m_dir.path() + "/logs/console.log"));

    const std::string root = vxsim::RootDir();
    ASSERT_TRUE(vxtest::WriteHostFile(root + "/source.txt", "new content"));
    ASSERT_TRUE(vxtest::WriteHostFile(root + "/copy.txt", "old content"));
    HANDLE file =
        CreateFileW(u"\\written.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "kept", 4, &written, nullptr));
    {
        StorageFaultScope files(vxsim::StoragePart::DeviceFiles, vxsim::StorageFault::NoSpace);
        written = 0xdeadbeef;
        EXPECT_FALSE(WriteFile(file, "lost", 4, &written, nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
        EXPECT_EQ(0u, written);
        EXPECT_FALSE(CopyFileW(u"\\source.txt", u"\\copy.txt", FALSE));
        EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
    }
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ("kept", vxtest::ReadHostFile(root + "/written.txt"));
    EXPECT_EQ("old content", vxtest::ReadHostFile(root + "/copy.txt"));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(root)) names.insert(e.path().filename().string());
    EXPECT_EQ((std::set<std::string>{"Windows", "copy.txt", "source.txt", "written.txt"}), names);
    EXPECT_TRUE(CopyFileW(u"\\source.txt", u"\\copy.txt", FALSE));
    EXPECT_EQ("new content", vxtest::ReadHostFile(root + "/copy.txt"));
}

// The same on a real disk that fills up: a 256 KiB tmpfs, where the host
// allows mounting one.
TEST(ImageOnASmallDisk, AValueTooBigForTheDiskIsRefusedAndTheNextOneKept) {
    vxtest::TempDir mountPoint("vxsmall");
    if (mount("vxsmall", mountPoint.path().c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a 256 KiB tmpfs here (" << std::strerror(errno)
                     << "): the storage fault switch covers a full disk instead";
    const std::string image = mountPoint.path() + "/image";
    std::string error;
    bool started = vxsim::CreateTerminal(image, vxsim::Profile(), &error) &&
                   vxsim::StartTerminal(image, &error);
    EXPECT_TRUE(started) << error;
    if (started) {
        const std::vector<BYTE> big(150000, 0x5A);
        EXPECT_FALSE(vxtest::WriteRegBytes(u"Soft", u"Big", REG_BINARY, big));
        HKEY key = nullptr;
        ASSERT_EQ(0, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Soft", 0, nullptr, 0, 0, nullptr, &key,
                                     nullptr));
        EXPECT_EQ(ERROR_DISK_FULL, RegSetValueExW(key, u"Big", 0, REG_BINARY, big.data(),
                                                  static_cast<DWORD>(big.size())));
        EXPECT_EQ(0, SetDword(key, u"Small", 4));
        RegCloseKey(key);
        vxsim::StopTerminal();
        ASSERT_TRUE(vxsim::StartTerminal(image, &error)) << error;
        DWORD value = 0;
        EXPECT_TRUE(vxtest::ReadRegDword(u"Soft", u"Small", &value));
        EXPECT_EQ(4u, value);
        EXPECT_FALSE(vxtest::ReadRegBytes(u"Soft", u"Big", nullptr, nullptr));
    }
    vxsim::StopTerminal();
    umount2(mountPoint.path().c_str(), MNT_DETACH);
}

// Without its lock two programs could write one image at once: an image
// whose control.lock cannot be opened (another user's) does not start, and
// says why.
TEST(ImageLock, AnImageWhoseLockCannotBeOpenedDoesNotStart) {
    vxtest::TempDir dir("vxlock");
    std::string error;
    ASSERT_TRUE(vxsim::CreateTerminal(dir.path(), vxsim::Profile(), &error)) << error;
    {
        StorageFaultScope lock(vxsim::StoragePart::Lock, vxsim::StorageFault::AccessDenied);
        EXPECT_FALSE(vxsim::StartTerminal(dir.path(), &error));
        EXPECT_FALSE(vxsim::TerminalRunning());
        EXPECT_NE(std::string::npos, error.find(dir.path() + "/control.lock: Permission denied"))
            << error;
        EXPECT_NE(std::string::npos, error.find("does not start without its lock")) << error;
    }
    ASSERT_TRUE(vxsim::StartTerminal(dir.path(), &error)) << error;
    vxsim::StopTerminal();

    // A read-only image still starts (nobody can change it, so nobody
    // conflicts), and every change answers the disk's error.
    {
        StorageFaultScope lock(vxsim::StoragePart::Lock, vxsim::StorageFault::ReadOnly);
        StorageFaultScope files(vxsim::StoragePart::ImageFiles, vxsim::StorageFault::ReadOnly);
        StorageFaultScope logs(vxsim::StoragePart::Logs, vxsim::StorageFault::ReadOnly);
        ASSERT_TRUE(vxsim::StartTerminal(dir.path(), &error)) << error;
        HKEY key = reinterpret_cast<HKEY>(0x1);
        EXPECT_EQ(ERROR_WRITE_PROTECT, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Soft", 0, nullptr, 0,
                                                       0, nullptr, &key, nullptr));
        EXPECT_FALSE(vxtest::RegKeyExists(u"Soft"));
        vxsim::StopTerminal();
    }

    // The same for real: a user who may read the image but not write its
    // folder (root passes every permission check, so a child becomes nobody).
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::remove(dir.path() + "/control.lock");
    pid_t child = fork();
    if (child == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        if (getuid() != 0) chmod(dir.path().c_str(), 0555);
        std::string why;
        if (vxsim::StartTerminal(dir.path(), &why)) _exit(1);
        _exit(why.find("control.lock: Permission denied") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    chmod(dir.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: started without its lock; 2: another reason; "
                                         "3: could not become another user";
}

// A registry.reg that is there but cannot be read (a folder in its place, or
// a file this user may not read) stops the start, rather than starting with
// an empty hive that the first change would write over the file; an image
// without one starts empty.
TEST(ImageRegistry, AnImageWhoseRegistryCannotBeReadDoesNotStart) {
    vxtest::TempDir dir("vxhive");
    std::string error;
    ASSERT_TRUE(vxsim::CreateTerminal(dir.path(), vxsim::Profile(), &error)) << error;
    const std::string registry = dir.path() + "/registry.reg";
    const std::string kept = vxtest::ReadHostFile(registry);
    fs::rename(registry, registry + ".kept");
    fs::create_directory(registry);
    EXPECT_FALSE(vxsim::StartTerminal(dir.path(), &error));
    EXPECT_FALSE(vxsim::TerminalRunning());
    EXPECT_NE(error.find("cannot read " + registry + ": Is a directory"), std::string::npos)
        << error;
    fs::remove(registry);
    ASSERT_TRUE(vxsim::StartTerminal(dir.path(), &error)) << error;  // none: an empty hive
    vxsim::StopTerminal();
    fs::rename(registry + ".kept", registry);

    // A file this user may not read (root reads everything, so a child
    // becomes nobody), and the file is left as it was.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_all);
    fs::remove(dir.path() + "/control.lock");
    chmod(registry.c_str(), 0600);
    pid_t child = fork();
    if (child == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        if (getuid() != 0) chmod(registry.c_str(), 0);
        std::string why;
        if (vxsim::StartTerminal(dir.path(), &why)) _exit(1);
        _exit(why.find("registry.reg: Permission denied") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    chmod(registry.c_str(), 0600);
    chmod(dir.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: started; 2: another reason; 3: could not become "
                                         "another user";
    EXPECT_EQ(vxtest::ReadHostFile(registry), kept);
}

// The image deleted and made again while a program holds it: the program
// keeps the folder it started on, writes nothing into the new image, says so,
// and the new image is free for another program.
TEST_F(ImageFilesTest, AnImageReplacedUnderTheProgramIsNeverWrittenByIt) {
    ASSERT_TRUE(vxtest::WriteRegString(u"Ident", u"OrigName", u"VX5"));
    const std::string dir = m_dir.path();
    // What "rm -rf IMG && vxterm new IMG" does from another shell.
    vxtest::TempDir other("vxnew");
    const std::string fresh = other.path() + "/image";
    std::string error;
    ASSERT_TRUE(vxsim::CreateTerminal(fresh, vxsim::Profile(), &error)) << error;
    fs::remove_all(dir);
    fs::rename(fresh, dir);
    const std::string registry = vxtest::ReadHostFile(dir + "/registry.reg");
    const std::string profile = vxtest::ReadHostFile(dir + "/profile.ini");

    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_INVALID, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Ident\\More", 0, nullptr, 0,
                                                  0, nullptr, &key, nullptr));
    EXPECT_FALSE(vxtest::WriteRegString(u"Ident", u"OrigName", u"VX5 again"));
    vxsim::Profile changed = vxsim::CurrentProfile();
    changed.ansiCodePage = 1251;
    vxsim::UpdateProfile(changed);
    OutputDebugStringW(u"a line for the old image\r\n");
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(u"\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_INVALID), GetLastError());
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_NE(std::string::npos, said.find("the image folder " + dir + " was deleted or replaced"))
        << said;
    EXPECT_EQ(registry, vxtest::ReadHostFile(dir + "/registry.reg"));
    EXPECT_EQ(profile, vxtest::ReadHostFile(dir + "/profile.ini"));
    EXPECT_EQ("", vxtest::ReadHostFile(dir + "/logs/console.log"));
    EXPECT_FALSE(vxtest::HostFileExists(dir + "/root/new.txt"));
    EXPECT_EQ(0, vxsim::ImageOwner(dir)) << "the new image is not free for another program";
    vxsim::StopTerminal();
    EXPECT_TRUE(vxtest::HostFileExists(dir + "/registry.reg"));
}

// An image started by a relative path is the same image after the program
// changes its current folder: that is no replaced image.
TEST(ImageHeld, AnImageStartedByARelativePathSurvivesAChangeOfFolder) {
    vxtest::TempDir dir("vxrel");
    std::string error;
    ASSERT_TRUE(vxsim::CreateTerminal(dir.path() + "/image", vxsim::Profile(), &error)) << error;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const bool started = vxsim::StartTerminal("image", &error);
    fs::current_path("/");
    EXPECT_TRUE(started) << error;
    EXPECT_TRUE(vxtest::WriteRegDword(u"Soft", u"Value", 1));
    vxsim::StopTerminal();
    fs::current_path(before);
    EXPECT_NE(std::string::npos,
              vxtest::ReadHostFile(dir.path() + "/image/registry.reg").find("\"Value\""));
}

}  // namespace
