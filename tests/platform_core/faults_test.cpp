// Armed faults: each kind fails the next call of its function with its
// error and carries nothing of it out; the call after that runs as usual.
#include <cstdio>
#include <functional>
#include <vector>

#include "vx_test.h"

namespace {

// Runs a table of platform calls, each twice with one fault armed: the first call must fail with
// the armed error and change nothing, the second must succeed. Each row pairs a fault with a
// function that makes the call and a check of the state it could have altered. The rows share
// value V under key K and the files a.txt and b.txt, which Reset puts back before each row,
// because the successful second call really changes them.
class FaultsTest : public vxtest::EmptyTerminalTest {
protected:
    // The value and the files every case starts from.
    static void Reset() {
        ASSERT_TRUE(vxtest::WriteRegDword(u"K", u"V", 7));
        ASSERT_TRUE(vxtest::WriteHostFile(vxsim::HostPath(u"\\Nand\\a.txt"), "abc"));
        // The copy case passes TRUE for fail-if-exists, so a leftover b.txt would make it fail
        // even with no fault armed. The result is ignored because the file is usually absent.
        std::remove(vxsim::HostPath(u"\\Nand\\b.txt").c_str());
    }
};

// The test runs call twice and untouched between the two, so call has to release the handles it
// opens. Rows whose function changes nothing checked here return true from untouched.
struct FaultCase {
    const char* name;
    vxsim::Fault fault;
    // Calls the function once: true when it succeeded; *error is its
    // registry result or last error.
    std::function<bool(DWORD* error)> call;
    // What the failed call would have changed, still as it was.
    std::function<bool()> untouched;
};

HKEY OpenK() {
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"K", 0, 0, &key);
    return key;
}

// Registry functions return their error code directly, so the last error is not consulted.
bool RegResult(LONG rc, DWORD* error) {
    *error = static_cast<DWORD>(rc);
    return rc == ERROR_SUCCESS;
}

// The argument is evaluated before the body runs, so GetLastError is read right after the call
// under test.
bool LastError(bool ok, DWORD* error) {
    *error = ok ? 0 : GetLastError();
    return ok;
}

// Reads or writes a byte of \Nand\a.txt.
bool Transfer(bool write, DWORD* error) {
    HANDLE h = CreateFileW(u"\\Nand\\a.txt", write ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    char byte = 'z';
    // Starts at a count that a one-byte transfer can't give, so a success that leaves it unset is
    // caught by the check for 1.
    DWORD done = 99;
    const bool ok = write ? WriteFile(h, &byte, 1, &done, nullptr)
                          : ReadFile(h, &byte, 1, &done, nullptr);
    *error = ok ? 0 : GetLastError();
    // Closed only after the error is saved, since closing may change the last error.
    CloseHandle(h);
    return ok && done == 1;
}

// A missing value reads as 0, so a deleted V fails the comparison with 7 just as a changed one
// does.
DWORD ValueV() {
    DWORD v = 0;
    return vxtest::ReadRegDword(u"K", u"V", &v) ? v : 0;
}

// Has to match what Reset writes to a.txt; a write that got through would leave "zbc".
const std::string kFile = "abc";

TEST_F(FaultsTest, EachKindFailsItsNextCallWithItsError) {
    const FaultCase cases[] = {
        {"RegSetValueExW", vxsim::Fault::RegSetValue,
         [](DWORD* e) {
             HKEY k = OpenK();
             DWORD v = 9;
             bool ok = RegResult(RegSetValueExW(k, u"V", 0, REG_DWORD, (BYTE*)&v, 4), e);
             RegCloseKey(k);
             return ok;
         },
         [] { return ValueV() == 7; }},
        {"RegQueryValueExW", vxsim::Fault::RegQueryValue,
         [](DWORD* e) {
             HKEY k = OpenK();
             DWORD v = 0, size = 4;
             bool ok = RegResult(RegQueryValueExW(k, u"V", nullptr, nullptr, (BYTE*)&v, &size), e);
             RegCloseKey(k);
             // Success also needs the data: the unfaulted call has to deliver the 7 that Reset
             // stored.
             return ok && v == 7;
         },
         [] { return true; }},
        {"RegDeleteValueW", vxsim::Fault::RegDeleteValue,
         [](DWORD* e) {
             HKEY k = OpenK();
             bool ok = RegResult(RegDeleteValueW(k, u"V"), e);
             RegCloseKey(k);
             return ok;
         },
         [] { return ValueV() == 7; }},
        {"CopyFileW", vxsim::Fault::CopyFile,
         [](DWORD* e) { return LastError(CopyFileW(u"\\Nand\\a.txt", u"\\Nand\\b.txt", TRUE), e); },
         [] { return !vxtest::HostFileExists(vxsim::HostPath(u"\\Nand\\b.txt")); }},
        {"DeleteFileW", vxsim::Fault::DeleteFile,
         [](DWORD* e) { return LastError(DeleteFileW(u"\\Nand\\a.txt"), e); },
         [] { return vxtest::HostFileExists(vxsim::HostPath(u"\\Nand\\a.txt")); }},
        {"ReadFile", vxsim::Fault::ReadFile, [](DWORD* e) { return Transfer(false, e); },
         [] { return true; }},
        {"WriteFile", vxsim::Fault::WriteFile, [](DWORD* e) { return Transfer(true, e); },
         [] { return vxtest::ReadHostFile(vxsim::HostPath(u"\\Nand\\a.txt")) == kFile; }},
        {"CreateEventW", vxsim::Fault::CreateEvent,
         [](DWORD* e) {
             HANDLE h = CreateEventW(nullptr, FALSE, FALSE, u"FaultEvent");
             bool ok = LastError(h != nullptr, e);
             if (h) CloseHandle(h);
             return ok;
         },
         [] { return true; }},
        {"GetFileVersionInfoW", vxsim::Fault::GetFileVersionInfo,
         [](DWORD* e) {
             std::vector<BYTE> block(4096);
             return LastError(GetFileVersionInfoW(u"\\Windows\\QZ_Barcode2D.dll", 0,
                                                  DWORD(block.size()), block.data()),
                              e);
         },
         [] { return true; }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before arming, so that nothing the setup calls can use up the fault.
        Reset();
        vxsim::FailNext(c.fault, ERROR_ACCESS_DENIED);
        DWORD error = 0;
        EXPECT_FALSE(c.call(&error));
        EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
        // Has to precede the second call, which for RegSetValueExW stores 9 and would make the
        // check for 7 fail.
        EXPECT_TRUE(c.untouched());
        EXPECT_TRUE(c.call(&error)) << error;  // one call only
    }
}

}  // namespace
