// Files, devices and version blocks of the platform: share modes, creation
// dispositions, the read-only attribute, copies, deletes, "DIO1:" and the
// version read back after a stamp.
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "platform/afx.h"
#include "platform/control.h"
#include "platform/version_block.h"
#include "vx_test.h"

// This program carries a version block of its own, as an engine library does.
VX_DEFINE_VERSION_BLOCK(1, 2, 3, 4);

namespace {

namespace fs = std::filesystem;

constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;
// FILE_SHARE_DELETE is left out; the delete test adds that bit itself.
constexpr DWORD kShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

// GoogleTest builds a new fixture object for each test, so the directory, the profile and the
// terminal started on them belong to one test. Tests reach a file in two ways: by its device path
// through the platform's calls, or by its host path through Put and Content, which open no
// platform handle.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The profile has to go in here, because StartTerminal is given only the directory.
        ASSERT_TRUE(vxsim::CreateTerminal(m_dir.path(), m_profile, &error)) << error;
        ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
        // Made on the host, because opening a file does not create the folders above it:
        // CreationDispositions expects ERROR_PATH_NOT_FOUND for a file in a folder that does not
        // exist.
        fs::create_directories(vxsim::RootDir() + "/Nand");
    }
    // GoogleTest calls this even when an ASSERT in SetUp failed and the test body was skipped, so
    // StopTerminal can run after a start that did not succeed.
    void TearDown() override { vxsim::StopTerminal(); }

    // Writes a file below root/ and answers its host path.
    std::string Put(const char16_t* device, const std::string& content) {
        std::string host = vxsim::HostPath(device);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, so it compiles only in
        // functions that return void.
        EXPECT_TRUE(vxtest::WriteHostFile(host, content));
        return host;
    }
    // Reads on the host side, so it works even while a platform handle holds the file exclusively,
    // as the share mode test needs.
    std::string Content(const char16_t* device) {
        return vxtest::ReadHostFile(vxsim::HostPath(device));
    }

    // The profile the terminal was created with. Tests that change the running profile edit a copy
    // from CurrentProfile, so this one stays as the reference to compare against.
    vxsim::Profile m_profile;
    vxtest::TempDir m_dir{"pfiles"};
};

// Answers INVALID_HANDLE_VALUE on failure, with the reason in GetLastError. The caller owns the
// handle and has to close it, since an open handle affects later opens, copies and deletes of the
// same file.
HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The second open succeeds only if the rule holds in both directions: the first handle's share
// mode allows the second access, and the second share mode allows the access already held. A
// writer sharing reads lets a reader in only if that reader shares writes: with FILE_SHARE_READ
// alone the second open is refused, with kShareRW it succeeds.
TEST_F(FilesTest, ShareModesAreEnforcedBetweenOpenHandles) {
    Put(u"\\Nand\\a.txt", "abc");
    struct Case {
        DWORD access1, share1, access2, share2;
        // Whether the second open is expected to succeed while the first handle is still open.
        bool second;
    } const cases[] = {
        {GENERIC_WRITE, 0, GENERIC_READ, kShareRW, false},  // exclusive: nothing else opens
        {GENERIC_READ, 0, GENERIC_READ, kShareRW, false},
        {GENERIC_READ, 0, 0, 0, false},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kShareRW, false},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ,
         false},  // denies the writer
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, kShareRW, true},
        {kRW, kShareRW, kRW, kShareRW, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then "
                                        << c.access2 << "/" << c.share2);
        // Several rows open with share 0, which a handle left over from the row before would
        // refuse, so both handles must be closed in every round.
        HANDLE first = Open(u"\\Nand\\a.txt", c.access1, c.share1, OPEN_EXISTING);
        ASSERT_NE(INVALID_HANDLE_VALUE, first);
        // Another spelling of the same name is the same file.
        HANDLE second = Open(u"nand\\A.TXT", c.access2, c.share2, OPEN_EXISTING);
        EXPECT_EQ(c.second, second != INVALID_HANDLE_VALUE);
        if (second == INVALID_HANDLE_VALUE)
            EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
        else
            CloseHandle(second);
        ASSERT_TRUE(CloseHandle(first));
    }

    // A refused truncating open leaves the file as it was; once the holder
    // closes, the same open succeeds.
    HANDLE holder = Open(u"\\Nand\\a.txt", GENERIC_READ, 0, OPEN_EXISTING);
    // CREATE_ALWAYS would empty the file, so the sharing check has to come before the truncation;
    // the content read next shows that it does.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"\\Nand\\a.txt", kRW, 0, CREATE_ALWAYS));
    EXPECT_EQ("abc", Content(u"\\Nand\\a.txt"));
    CloseHandle(holder);
    HANDLE again = Open(u"\\Nand\\a.txt", kRW, 0, CREATE_ALWAYS);
    EXPECT_NE(INVALID_HANDLE_VALUE, again);
    // CREATE_ALWAYS over an existing file succeeds and still sets ERROR_ALREADY_EXISTS, so a
    // nonzero last error does not mean that the open failed. The handle decides that.
    EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
    CloseHandle(again);
    EXPECT_EQ("", Content(u"\\Nand\\a.txt"));
}

TEST_F(FilesTest, CreationDispositions) {
    struct Case {
        DWORD disposition;
        bool exists;
        DWORD error;  // 0: the open succeeds
        // Content once the handle is closed: "-" means that no file exists, while an empty string
        // means a file of zero length.
        std::string after;
    } const cases[] = {
        {CREATE_NEW, false, 0, ""},
        {CREATE_NEW, true, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, 0, ""},
        {CREATE_ALWAYS, true, 0, ""},
        {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "-"},
        {OPEN_EXISTING, true, 0, "old"},
        {OPEN_ALWAYS, false, 0, ""},
        {OPEN_ALWAYS, true, 0, "old"},
        {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "-"},
        {TRUNCATE_EXISTING, true, 0, ""},
        {0, true, ERROR_INVALID_PARAMETER, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "disposition " << c.disposition << " exists " << c.exists);
        std::string host = vxsim::HostPath(u"\\Nand\\d.txt");
        // Each row starts without the file, whatever the row before left behind. Removing a path
        // that does not exist answers false and does not throw.
        fs::remove(host);
        if (c.exists) Put(u"\\Nand\\d.txt", "old");
        // Write access is asked for in every row because TRUNCATE_EXISTING requires it.
        HANDLE h = Open(u"\\Nand\\d.txt", kRW, 0, c.disposition);
        // The last error is compared for failures only, since a successful CREATE_ALWAYS over an
        // existing file sets a nonzero code as well.
        if (c.error) {
            EXPECT_EQ(INVALID_HANDLE_VALUE, h);
            EXPECT_EQ(c.error, GetLastError());
        } else {
            ASSERT_NE(INVALID_HANDLE_VALUE, h);
            CloseHandle(h);
        }
        EXPECT_EQ(c.after, vxtest::HostFileExists(host) ? vxtest::ReadHostFile(host) : "-");
    }
    // A missing folder is told apart from a missing file, and nothing is
    // created on the way.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"\\Nand\\No\\x.txt", kRW, 0, CREATE_ALWAYS));
    EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), GetLastError());
    EXPECT_FALSE(fs::exists(vxsim::RootDir() + "/Nand/No"));
    // A path that climbs out of root/ lands inside it.
    HANDLE h = Open(u"..\\..\\..\\escaped.txt", kRW, 0, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    // The steps up stop at the root, so only the file name is left of the path and the file
    // appears directly in RootDir.
    EXPECT_TRUE(fs::exists(vxsim::RootDir() + "/escaped.txt"));
    EXPECT_FALSE(fs::exists(m_dir.path() + "/escaped.txt"));
}

// A host process running as root may write to a file whose write permission is off. The refusals
// below therefore cannot be left to the host's permissions; the platform has to check the
// attribute itself.
TEST_F(FilesTest, ReadOnlyAttributeIsRefusedByThePlatformEvenForRoot) {
    std::string host = Put(u"\\Nand\\ro.txt", "keep");
    Put(u"\\Nand\\src.txt", "other");
    ASSERT_TRUE(SetFileAttributesW(u"\\Nand\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY), GetFileAttributesW(u"\\Nand\\ro.txt"));
    // A person sees the attribute as the missing write permission.
    EXPECT_EQ(fs::perms::none, fs::status(host).permissions() & fs::perms::owner_write);

    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"\\Nand\\ro.txt", GENERIC_WRITE, 0, OPEN_EXISTING));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    // Only read access is asked for, but CREATE_ALWAYS would replace the content, so the
    // disposition alone is enough for a refusal.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"\\Nand\\ro.txt", GENERIC_READ, 0, CREATE_ALWAYS));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_FALSE(DeleteFileW(u"\\Nand\\ro.txt"));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    // failIfExists is FALSE, so the refusal comes from the target's attribute and not from its
    // existence.
    EXPECT_FALSE(CopyFileW(u"\\Nand\\src.txt", u"\\Nand\\ro.txt", FALSE));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    // None of the four refused calls may have truncated, replaced or removed the file.
    EXPECT_EQ("keep", vxtest::ReadHostFile(host));

    HANDLE reader = Open(u"\\Nand\\ro.txt", GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_NE(INVALID_HANDLE_VALUE, reader);
    CloseHandle(reader);

    // A copy takes the attribute along; clearing it makes the file writable.
    ASSERT_TRUE(CopyFileW(u"\\Nand\\ro.txt", u"\\Nand\\copy.txt", TRUE));
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY), GetFileAttributesW(u"\\Nand\\copy.txt"));
    // FILE_ATTRIBUTE_NORMAL stands for no other attribute, so setting it clears the read-only one
    // and the delete that was refused above goes through.
    ASSERT_TRUE(SetFileAttributesW(u"\\Nand\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(u"\\Nand\\ro.txt"));
}

// Each row must fail with its own error and leave no trace: both existing files keep their content
// and new.txt is not created, even where the source is fine and only the target's folder is
// missing.
TEST_F(FilesTest, CopyFileFailures) {
    Put(u"\\Nand\\src.txt", "source");
    Put(u"\\Nand\\dst.txt", "target");
    struct Case {
        const char16_t* from;
        const char16_t* to;
        BOOL failIfExists;
        // A missing file and a missing folder give different codes, on either side of the copy.
        // Copying a file onto itself is a sharing violation, and the row with NAND\.\SRC.TXT shows
        // that the resolved file is compared, not the spelling.
        DWORD error;
    } const cases[] = {
        {u"\\Nand\\src.txt", u"\\Nand\\dst.txt", TRUE, ERROR_FILE_EXISTS},
        {u"\\Nand\\src.txt", u"\\Nand\\src.txt", FALSE, ERROR_SHARING_VIOLATION},
        {u"\\Nand\\src.txt", u"NAND\\.\\SRC.TXT", FALSE, ERROR_SHARING_VIOLATION},
        {u"\\Nand\\missing.txt", u"\\Nand\\new.txt", FALSE, ERROR_FILE_NOT_FOUND},
        {u"\\Nand\\Gone\\missing.txt", u"\\Nand\\new.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {u"\\Nand\\src.txt", u"\\Nand\\Gone\\new.txt", FALSE, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vxsim::ToUtf8(c.from) + " -> " + vxsim::ToUtf8(c.to));
        // Neighbouring rows expect the same code, so without this reset a value left by the row
        // before could pass for a new one.
        SetLastError(0);
        EXPECT_FALSE(CopyFileW(c.from, c.to, c.failIfExists));
        EXPECT_EQ(c.error, GetLastError());
        EXPECT_EQ("source", Content(u"\\Nand\\src.txt"));
        EXPECT_EQ("target", Content(u"\\Nand\\dst.txt"));
        EXPECT_FALSE(fs::exists(vxsim::HostPath(u"\\Nand\\new.txt")));
    }
    // The same pair as in the first row, now with failIfExists FALSE: the flag alone made the
    // difference, and the target's content is replaced.
    EXPECT_TRUE(CopyFileW(u"\\Nand\\src.txt", u"\\Nand\\dst.txt", FALSE));
    EXPECT_EQ("source", Content(u"\\Nand\\dst.txt"));

    // An exclusive holder of either file stops the copy.
    HANDLE h = Open(u"\\Nand\\dst.txt", GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_FALSE(CopyFileW(u"\\Nand\\src.txt", u"\\Nand\\dst.txt", FALSE));
    EXPECT_FALSE(CopyFileW(u"\\Nand\\dst.txt", u"\\Nand\\new.txt", FALSE));
    EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
    CloseHandle(h);
}

TEST_F(FilesTest, DeleteOfAFileHeldOpenFails) {
    Put(u"\\Nand\\held.txt", "x");
    // Even a holder that shares everything, FILE_SHARE_DELETE included, blocks the delete. On
    // desktop Windows that share mode would let DeleteFile succeed, so code must close its handle
    // first here.
    for (DWORD share : {DWORD(0), DWORD(kShareRW | FILE_SHARE_DELETE)}) {
        HANDLE h = Open(u"\\Nand\\held.txt", GENERIC_READ, share, OPEN_EXISTING);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        EXPECT_FALSE(DeleteFileW(u"\\Nand\\held.txt"));
        EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
        CloseHandle(h);
    }
    EXPECT_TRUE(DeleteFileW(u"\\Nand\\held.txt"));
    EXPECT_FALSE(fs::exists(vxsim::HostPath(u"\\Nand\\held.txt")));
    // With the file gone, a second delete reports a missing file and no longer a sharing
    // violation.
    EXPECT_FALSE(DeleteFileW(u"\\Nand\\held.txt"));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(FilesTest, ReadWriteSeekAndClose) {
    HANDLE h = Open(u"\\Nand\\log.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // Starts at a value no call here would answer, so the check for 5 proves that WriteFile filled
    // in the count.
    DWORD n = 0xdeadbeef;
    ASSERT_TRUE(WriteFile(h, "hello", 5, &n, nullptr));
    EXPECT_EQ(5u, n);
    char buf[8];
    EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // opened for writing only
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(0u, SetFilePointer(h, 0, nullptr, FILE_BEGIN));
    // Moves back to the end, which is offset 5 after "hello". Without this step the "!!" would
    // overwrite "he" at the start instead of being appended.
    EXPECT_EQ(5u, SetFilePointer(h, 0, nullptr, FILE_END));
    ASSERT_TRUE(WriteFile(h, "!!", 2, &n, nullptr));
    // A position before the start of the file is refused, and the size checked next is the 5 + 2
    // bytes written.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -1, nullptr, FILE_BEGIN));
    EXPECT_EQ(7u, GetFileSize(h, nullptr));

    auto handles = vxsim::Handles();
    // Has to be fatal, because the next lines index the first entry.
    ASSERT_EQ(1u, handles.size());
    EXPECT_EQ("file", handles[0].kind);
    EXPECT_EQ(u"\\Nand\\log.txt", handles[0].name);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(vxsim::Handles().empty());
    // The first close took the handle out of the platform's table, so closing it again is an error
    // and not a silent success.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ("hello!!", Content(u"\\Nand\\log.txt"));

    // Reading stops at the end of the file; a read there answers 0 bytes.
    h = Open(u"\\Nand\\log.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // Three bytes back from the end of a 7-byte file is offset 4, the "o" of "hello!!".
    EXPECT_EQ(4u, SetFilePointer(h, -3, nullptr, FILE_END));
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    // The read asked for 8 bytes and got the 3 that were left. The buffer is not terminated, so
    // the string is built from the count.
    EXPECT_EQ("o!!", std::string(buf, n));
    // End of file is a successful read with a count of 0; a caller's loop has to test the count,
    // not the result.
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(0u, n);
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    CloseHandle(h);
}

TEST_F(FilesTest, ArmedFaultFailsTheNextOpenOnly) {
    Put(u"\\Nand\\f.txt", "");
    // The file exists and nobody holds it, so only the armed fault can make the first open fail.
    // The identical second open succeeds, which shows that one call uses the fault up.
    vxsim::FailNext(vxsim::Fault::CreateFile, ERROR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"\\Nand\\f.txt", GENERIC_READ, 0, OPEN_EXISTING));
    EXPECT_EQ(DWORD(ERROR_TOO_MANY_OPEN_FILES), GetLastError());
    HANDLE h = Open(u"\\Nand\\f.txt", GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
}

TEST_F(FilesTest, FrameworkFileFollowsThePlatformsRules) {
    Put(u"\\Nand\\Module.inf", "SE4500\r\n");
    CFile missing;
    EXPECT_FALSE(missing.Open(u"\\Nand\\none.inf", CFile::modeRead));
    EXPECT_FALSE(missing.IsOpen());

    CFile writer;
    // The exclusive writer makes the reader's open fail below. The same reader object opens once
    // the writer is closed, so a failed Open leaves a CFile usable.
    ASSERT_TRUE(writer.Open(u"\\Nand\\Module.inf", CFile::modeWrite | CFile::shareExclusive));
    CFile reader;
    EXPECT_FALSE(reader.Open(u"\\Nand\\Module.inf", CFile::modeRead));
    writer.Close();
    ASSERT_TRUE(reader.Open(u"\\Nand\\Module.inf", CFile::modeRead));
    // Zeroed so that the text is terminated for EXPECT_STREQ; Read answers 8, six characters plus
    // CR and LF.
    char buf[256] = {};
    EXPECT_EQ(8u, reader.Read(buf, sizeof buf));
    EXPECT_STREQ("SE4500\r\n", buf);
    {
        CFile scoped;  // closes on destruction
        // The reader above was opened without a share flag, and that alone shuts out a second
        // reader. The destructor then runs on a CFile that never opened.
        EXPECT_FALSE(scoped.Open(u"\\Nand\\Module.inf", CFile::modeRead));
    }
    reader.Close();
    // Neither the failed opens nor the destructor may leave a handle behind.
    EXPECT_TRUE(vxsim::Handles().empty());
}

TEST_F(FilesTest, Dio1DriverAnswersAsTheProfileSays) {
    // Opening and reading are expected separately, because the Failing state still hands out a
    // handle and fails only when the value is read. Callers therefore have to check both steps.
    struct Case {
        vxsim::Dio1State state;
        bool opens;
        bool reads;
    } const cases[] = {
        {vxsim::Dio1State::Absent, false, false},
        {vxsim::Dio1State::Value, true, true},
        {vxsim::Dio1State::Failing, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        vxsim::SetDio1(c.state, 0x11);
        HANDLE h = Open(u"DIO1:", GENERIC_READ, 0, OPEN_EXISTING);
        ASSERT_EQ(c.opens, h != INVALID_HANDLE_VALUE);
        // The rest of the round needs a handle, and an absent device gives none.
        if (!c.opens) continue;
        DWORD value = 0, bytes = 0;
        EXPECT_EQ(c.reads,
                  !!DeviceIoControl(h, IOCTL_DIO_READ, nullptr, 0, &value, 4, &bytes, nullptr));
        // A failed read leaves the caller's variable as it was, here 0.
        EXPECT_EQ(c.reads ? 0x11u : 0u, value);
        // A control code other than IOCTL_DIO_READ is refused, even in the state where reading
        // works.
        EXPECT_FALSE(DeviceIoControl(h, 0x80072800u, nullptr, 0, &value, 4, &bytes, nullptr));
        ASSERT_EQ(1u, vxsim::Handles().size());
        EXPECT_EQ("device", vxsim::Handles()[0].kind);
        EXPECT_TRUE(CloseHandle(h));
    }
    // A file handle is no driver.
    Put(u"\\Nand\\f.txt", "");
    HANDLE f = Open(u"\\Nand\\f.txt", GENERIC_READ, 0, OPEN_EXISTING);
    DWORD value = 0, bytes = 0;
    EXPECT_FALSE(DeviceIoControl(f, IOCTL_DIO_READ, nullptr, 0, &value, 4, &bytes, nullptr));
    CloseHandle(f);
}

// Reads the file version through the platform's three calls, as the library
// does; false when any of them fails.
bool QueryVersion(const char16_t* path, VS_FIXEDFILEINFO* out) {
    // Preset to a nonzero value, so the check for 0 below proves that the size call writes it.
    DWORD handle = 0xdeadbeef;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return false;
    EXPECT_EQ(0u, handle);
    std::vector<BYTE> block(size + 1);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return false;
    LPVOID info = nullptr;
    UINT len = 0;
    // On success info points into block and not to memory of its own, so the structure is copied
    // to out before block is destroyed on return.
    if (!VerQueryValueW(block.data(), u"\\", &info, &len)) return false;
    EXPECT_EQ(sizeof(VS_FIXEDFILEINFO), len);
    *out = *static_cast<VS_FIXEDFILEINFO*>(info);
    return true;
}

TEST_F(FilesTest, VersionBlockReadBackAfterAStamp) {
    // A copy of this program, whose block the build put among its code.
    fs::create_directories(vxsim::RootDir() + "/Windows");
    std::string copy = vxsim::HostPath(u"\\Windows\\self.dll");
    // On Linux /proc/self/exe leads to the running program. The stamp below rewrites the file it
    // is given, hence the copy.
    fs::copy_file("/proc/self/exe", copy);
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(QueryVersion(u"\\Windows\\self.dll", &info));
    EXPECT_EQ(VS_FFI_SIGNATURE, info.dwSignature);
    // Each DWORD packs two parts of 16 bits, the first in the high half: 1, 2 gives 0x00010002 and
    // 3, 4 gives 0x00030004.
    EXPECT_EQ(0x00010002u, info.dwFileVersionMS);
    EXPECT_EQ(0x00030004u, info.dwFileVersionLS);

    ASSERT_TRUE(vxsim::StampVersion(copy, 1, 0, 0, 30));
    WORD words[4] = {};
    // Reads the stamp back by host path as four separate words; QueryVersion then has to find the
    // same numbers through the platform's calls.
    ASSERT_TRUE(vxsim::ReadVersion(copy, words));
    EXPECT_EQ((std::vector<WORD>{1, 0, 0, 30}), std::vector<WORD>(words, words + 4));
    ASSERT_TRUE(QueryVersion(u"\\Windows\\self.dll", &info));
    EXPECT_EQ(0x00010000u, info.dwFileVersionMS);
    EXPECT_EQ(30u, info.dwFileVersionLS & 0xFFFF);
    // The stamp overwrites the numbers in place, so the file neither grows nor shrinks.
    EXPECT_EQ(fs::file_size("/proc/self/exe"), fs::file_size(copy));

    // A marker without the fixed information after it is not a block.
    std::string decoy(VX_VERSION_BLOCK_MARKER, 16);
    Put(u"\\Windows\\plain.dll", "ELF" + decoy + "no signature here, nothing else");
    // Finding the marker is not enough: the size query answers 0 and the stamp is refused when no
    // fixed information follows it.
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(u"\\Windows\\plain.dll", nullptr));
    EXPECT_FALSE(vxsim::StampVersion(vxsim::HostPath(u"\\Windows\\plain.dll"), 1, 0, 0, 1));
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(u"\\Windows\\missing.dll", nullptr));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    // A folder is answered with 0 as well, like a file without a block.
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(u"\\Windows", nullptr));

    // Too small a buffer is refused and left untouched; only the root block
    // is offered.
    std::vector<BYTE> small(8, 0xbd);
    EXPECT_FALSE(GetFileVersionInfoW(u"\\Windows\\self.dll", 0, DWORD(small.size()), small.data()));
    EXPECT_EQ(std::vector<BYTE>(8, 0xbd), small);
    DWORD size = GetFileVersionInfoSizeW(u"\\Windows\\self.dll", nullptr);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(u"\\Windows\\self.dll", 0, size, block.data()));
    LPVOID value = nullptr;
    UINT len = 0;
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo", &value, &len));
}

// Reuses the terminal setup under its own suite name, for the tests about the system rather than
// about files.
class SysInfoTest : public FilesTest {};

TEST_F(SysInfoTest, VersionAndProgramPathComeFromTheProfile) {
    OSVERSIONINFOW info{};
    // GetVersionEx expects the caller to set the structure's size before the call.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(m_profile.osMajor, info.dwMajorVersion);
    EXPECT_EQ(m_profile.osMinor, info.dwMinorVersion);
    EXPECT_EQ(m_profile.osBuild, info.dwBuildNumber);
    EXPECT_EQ(DWORD(VER_PLATFORM_WIN32_CE), info.dwPlatformId);

    // Starts from the running profile so that only the two fields below change. UpdateProfile acts
    // on the running terminal, with no restart between.
    vxsim::Profile failing = vxsim::CurrentProfile();
    failing.versionFails = true;
    failing.programPath = u"\\Nand\\App\\scan.exe";
    vxsim::UpdateProfile(failing);
    OSVERSIONINFOW zeroed{};
    zeroed.dwOSVersionInfoSize = sizeof zeroed;
    EXPECT_FALSE(GetVersionExW(&zeroed));
    EXPECT_EQ(0u, zeroed.dwMajorVersion);

    // The name is cut to the buffer's size less one and always terminated;
    // a cut name answers the buffer's size, with ERROR_INSUFFICIENT_BUFFER.
    const std::u16string path = u"\\Nand\\App\\scan.exe";
    // The path has 18 characters, so 19 is the smallest size that holds it with its terminator.
    // Size 18 keeps 17 characters and answers 18, size 5 keeps "\Nan" and answers 5, and size 1
    // leaves an empty string and answers 1.
    for (DWORD size :
         {DWORD(256), DWORD(path.size() + 1), DWORD(path.size()), DWORD(5), DWORD(1)}) {
        SCOPED_TRACE(size);
        // Four units more than the call is told about, so that a write past the given size lands
        // in the pattern, where the last check of the round finds it.
        std::vector<WCHAR> buf(size + 4, 0xbdbd);
        SetLastError(0xdeadbeef);
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), size);
        // The subtraction is unsigned, so each size in the list has to be at least 1.
        size_t kept = std::min<size_t>(path.size(), size - 1);
        bool cut = kept < path.size();
        EXPECT_EQ(cut ? size : kept, n);
        if (cut) {
            EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
        }
        // The string is read up to its terminator, so this also proves that a cut name was
        // terminated.
        EXPECT_EQ(path.substr(0, kept), std::u16string(buf.data()));
        EXPECT_EQ(0xbdbd, buf[size]);
    }
}

TEST_F(SysInfoTest, ModuleFileNameOfALoadedLibraryIsItsDevicePath) {
    const std::string built = vxsim::PlatformLibraryDir() + "/QZ_Barcode1D.dll";
    // Skips before anything is copied when the library is not there.
    if (!fs::exists(built)) GTEST_SKIP() << "engine libraries not built";
    fs::create_directories(vxsim::RootDir() + "/Nand/QZApp");
    fs::copy_file(built, vxsim::RootDir() + "/Nand/QZApp/QZ_Barcode1D.dll");
    struct Case {
        const char16_t* load;
        // The expected name has the spelling of the file on disk, even when the library was loaded
        // by a lower-case path. A bare name is found in the platform's folder and reported below
        // \Windows.
        std::u16string name;
    } const cases[] = {
        {u"\\nand\\qzapp\\qz_barcode1d.dll", u"\\Nand\\QZApp\\QZ_Barcode1D.dll"},
        {u"QZ_Barcode1D.dll", u"\\Windows\\QZ_Barcode1D.dll"},  // the platform's folder
    };
    for (const Case& c : cases) {
        HMODULE module = LoadLibraryW(c.load);
        ASSERT_NE(nullptr, module) << vxsim::ToUtf8(c.load);
        WCHAR buf[MAX_PATH] = {};
        // The answer counts characters without the terminator.
        EXPECT_EQ(c.name.size(), GetModuleFileNameW(module, buf, MAX_PATH));
        EXPECT_EQ(c.name, std::u16string(buf));
        // Both rows load a library of the same file name, so the first is released before the next
        // one is loaded.
        FreeLibrary(module);
    }
}

TEST_F(SysInfoTest, LastErrorIsPerThread) {
    SetLastError(1234);
    DWORD other = 0;
    // The join makes sure that other is written before it is read. The new thread starts at 0 and
    // not at 1234, and the 99 it sets does not reach this thread.
    std::thread([&] {
        other = GetLastError();
        SetLastError(99);
    }).join();
    EXPECT_EQ(0u, other);
    EXPECT_EQ(1234u, GetLastError());
}

TEST_F(SysInfoTest, DebugConsoleAndMessageBoxesAreRecorded) {
    vxsim::ClearConsole();
    NKDbgPrintfW(u"\t----> [GetReadDipSwitch] GetReadDipSwitch : %d -> %d\r\n", 17, 1);
    OutputDebugStringW(u"-> Dip SW dwData : 0x03\r\n");
    // A null string is accepted and adds nothing: the expected text holds just the two lines
    // before it.
    OutputDebugStringW(nullptr);
    EXPECT_EQ(
        u"\t----> [GetReadDipSwitch] GetReadDipSwitch : 17 -> 1\r\n"
        u"-> Dip SW dwData : 0x03\r\n",
        vxsim::ConsoleText());

    // Echo copies the console to the host's standard error as UTF-8.
    vxsim::Profile echo = vxsim::CurrentProfile();
    echo.consoleEcho = true;
    vxsim::UpdateProfile(echo);
    // Capturing has to begin before the output is written; GetCapturedStderr ends it and answers
    // the text.
    testing::internal::CaptureStderr();
    OutputDebugStringW(u"caf\u00e9\r\n");
    // U+00E9 is one UTF-16 unit but two bytes in UTF-8, C3 A9.
    EXPECT_EQ("caf\xC3\xA9\r\n", testing::internal::GetCapturedStderr());

    vxsim::ClearMessageBoxes();
    // Both kinds of message box answer IDOK at once, without a person, and their texts go into one
    // list in the order of the calls. The caption is not part of the recorded text.
    EXPECT_EQ(IDOK, AfxMessageBox(u"DipSwitch Read Error[1]!"));
    EXPECT_EQ(IDOK, MessageBoxW(nullptr, u"DipSwitch Read Error[2]!", u"Caption", MB_OK));
    EXPECT_EQ(
        (std::vector<std::u16string>{u"DipSwitch Read Error[1]!", u"DipSwitch Read Error[2]!"}),
        vxsim::MessageBoxes());
}

}  // namespace
