// Shared fixture for tests that run the library on a fresh terminal image:
// build the image in a temporary folder, start it, load a fresh library
// through the platform's loader, and read what it did.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VX_BarcodeWrapper.h"
#include "platform/control.h"
#include "platform/windows.h"

namespace vxtest {

// A fresh empty folder below the system's temporary folder; removed with its
// content when the returned object goes away.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "vx");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Reads a registry value of HKEY_LOCAL_MACHINE through the platform; false
// when the key or the value is missing.
bool ReadRegDword(const std::u16string& key, const std::u16string& value, DWORD* out);
bool ReadRegString(const std::u16string& key, const std::u16string& value, std::u16string* out);
bool ReadRegBytes(const std::u16string& key, const std::u16string& value, DWORD* type,
                  std::vector<BYTE>* out);
bool WriteRegDword(const std::u16string& key, const std::u16string& value, DWORD data);
bool WriteRegString(const std::u16string& key, const std::u16string& value,
                    const std::u16string& data);
bool WriteRegBytes(const std::u16string& key, const std::u16string& value, DWORD type,
                   const std::vector<BYTE>& data);
bool RegKeyExists(const std::u16string& key);

// Reads and writes a host file.
std::string ReadHostFile(const std::string& path);
bool WriteHostFile(const std::string& path, const std::string& content);
bool HostFileExists(const std::string& path);

// Runs a shell command line, collects its standard output and answers its
// exit code (-1 when it did not exit).
int RunCommand(const std::string& command, std::string* out);

// The entries of the engine journal whose entry name is given ("" for all).
std::vector<vxsim::JournalEntry> JournalOf(const std::string& entry = "");
// The journal's entry names, in order.
std::vector<std::string> JournalNames();

// Pumps the calling thread's messages until none is left.
void PumpMessages();

// A relayed call as "Function(arg, ...) = result err=N" (its formatted line
// without the fields before the function's name).
std::string RelayCall(const vxsim::RelayEntry& entry);
// The relayed calls of those functions since the last ClearRelay, in order,
// each as RelayCall gives it.
std::vector<std::string> RelayCalls(const std::vector<std::string>& functions);

// A fresh empty terminal image (no engine, empty registry) started for each
// test: for the platform's own services.
class EmptyTerminalTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempDir m_dir{"vxempty"};
};

class TerminalTest : public ::testing::Test {
protected:
    // Builds the image in a fresh temporary folder and starts it.
    void StartTerminal(const vxsim::TerminalSetup& setup);
    // Loads the diagnostic twin (console on) or the delivered library.
    HMODULE LoadWrapper(bool diagnostic = true);
    void UnloadWrapper();
    // The export of the loaded library, cast to its type; fails the test
    // when missing.
    template <class F>
    F Export(const char* name) {
        return reinterpret_cast<F>(ExportAddress(name));
    }
    void* ExportAddress(const char* name);
    // The console log as UTF-8.
    std::string Console() const;
    void TearDown() override;

    std::unique_ptr<TempDir> m_dir;
    HMODULE m_hWrapper = nullptr;
};

// Call an export by its name with its declared type from the public header:
//   VX_CALL(VXBarcodeOpen)()
#define VX_CALL(name) (Export<decltype(&::name)>(#name))

}  // namespace vxtest
