// Shared test fixture: temporary folders, registry and host-file helpers,
// the engine journal, and the terminal-plus-library fixture.
#include "vx_test.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vxtest {

namespace fs = std::filesystem;

// Builds the template under TMPDIR, or under /tmp when that variable is unset or empty, so the tag
// "vxterm" gives "/tmp/vxterm-XXXXXX". On failure m_path stays empty, which the destructor and
// TerminalTest::StartTerminal both check.
TempDir::TempDir(const std::string& tag) {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        (base && *base ? std::string(base) : std::string("/tmp")) + "/" + tag + "-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, terminated copy
    // rather than the string itself.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
        return;
    }
    m_path = buffer.data();
}

TempDir::~TempDir() {
    // An empty path means no folder was created, so there is nothing to remove.
    if (m_path.empty()) return;
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the test program.
    fs::remove_all(m_path, ec);
}

namespace {

// Reads the raw bytes of a value; false when the key or the value is missing.
bool QueryValue(const std::u16string& key, const std::u16string& value, DWORD* type,
                std::vector<BYTE>* data) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != 0) return false;
    DWORD size = 0;
    DWORD valueType = REG_NONE;
    // The first query passes no buffer and only learns the type and size; the second fetches the
    // bytes into a buffer of that size.
    LONG rc = RegQueryValueExW(hKey, value.c_str(), nullptr, &valueType, nullptr, &size);
    if (rc == 0) {
        data->assign(size, 0);
        rc = RegQueryValueExW(hKey, value.c_str(), nullptr, &valueType,
                              data->empty() ? nullptr : data->data(), &size);
        // The second query reports the bytes it really delivered, so the vector is fitted to that
        // count.
        data->resize(size);
    }
    RegCloseKey(hKey);
    if (rc != 0) return false;
    // The type is written only on success and may be null; the data vector may already have
    // changed when false is returned.
    if (type) *type = valueType;
    return true;
}

// Creates the key if it is missing and otherwise opens it, so callers need not prepare the path
// before writing a value.
bool SetValue(const std::u16string& key, const std::u16string& value, DWORD type, const BYTE* data,
              DWORD size) {
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &hKey, nullptr) != 0) {
        return false;
    }
    LONG rc = RegSetValueExW(hKey, value.c_str(), 0, type, data, size);
    RegCloseKey(hKey);
    return rc == 0;
}

}  // namespace

bool ReadRegDword(const std::u16string& key, const std::u16string& value, DWORD* out) {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!QueryValue(key, value, &type, &data)) return false;
    // A value of another type or length counts as not readable, and *out keeps what it held.
    if (type != REG_DWORD || data.size() != sizeof(DWORD)) return false;
    DWORD result = 0;
    std::memcpy(&result, data.data(), sizeof(result));
    if (out) *out = result;
    return true;
}

bool ReadRegString(const std::u16string& key, const std::u16string& value, std::u16string* out) {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!QueryValue(key, value, &type, &data)) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // The division rounds down, so an odd trailing byte is dropped: 5 bytes give 2 characters.
    std::u16string text(data.size() / sizeof(char16_t), u'\0');
    if (!text.empty()) std::memcpy(&text[0], data.data(), text.size() * sizeof(char16_t));
    // The text ends at its first terminator, as a reader of the value sees it.
    size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    if (out) *out = text;
    return true;
}

// Returns the bytes as stored, whatever their type; both type and out may be null when the caller
// needs only one of them.
bool ReadRegBytes(const std::u16string& key, const std::u16string& value, DWORD* type,
                  std::vector<BYTE>* out) {
    std::vector<BYTE> data;
    if (!QueryValue(key, value, type, &data)) return false;
    if (out) *out = data;
    return true;
}

bool WriteRegDword(const std::u16string& key, const std::u16string& value, DWORD data) {
    return SetValue(key, value, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

bool WriteRegString(const std::u16string& key, const std::u16string& value,
                    const std::u16string& data) {
    // The stored size is in bytes and includes the terminator: "abc" is written as (3 + 1) * 2 = 8
    // bytes.
    return SetValue(key, value, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                    static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
}

bool WriteRegBytes(const std::u16string& key, const std::u16string& value, DWORD type,
                   const std::vector<BYTE>& data) {
    return SetValue(key, value, type, data.empty() ? nullptr : data.data(),
                    static_cast<DWORD>(data.size()));
}

// Existence is judged by opening the key for reading, so a key that cannot be opened counts as
// absent.
bool RegKeyExists(const std::u16string& key) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != 0) return false;
    RegCloseKey(hKey);
    return true;
}

// A file that cannot be opened gives an empty string, just like an empty file; HostFileExists
// tells the two apart.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool WriteHostFile(const std::string& path, const std::string& content) {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    // The error code is ignored here because a folder that could not be created makes the open
    // below fail.
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << content;
    // Flushing before the result is taken lets a write error show up in it; the stream's
    // destructor would swallow it.
    return static_cast<bool>(out.flush());
}

bool HostFileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Appends the command's standard output to *out without clearing it first. Returns the exit code,
// or -1 when the pipe cannot be opened or the command did not exit normally, for instance when a
// signal ended it.
int RunCommand(const std::string& command, std::string* out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out->append(buf, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An empty name selects the whole journal; otherwise only exact matches are kept, in journal
// order.
std::vector<vxsim::JournalEntry> JournalOf(const std::string& entry) {
    std::vector<vxsim::JournalEntry> result;
    for (const vxsim::JournalEntry& item : vxsim::Journal()) {
        if (entry.empty() || item.entry == entry) result.push_back(item);
    }
    return result;
}

std::vector<std::string> JournalNames() {
    std::vector<std::string> names;
    for (const vxsim::JournalEntry& item : vxsim::Journal()) names.push_back(item.entry);
    return names;
}

std::string RelayCall(const vxsim::RelayEntry& entry) {
    const std::string line = vxsim::FormatRelayEntry(entry);
    // Cuts off whatever precedes the function's name, so tests compare only the call and its
    // result. The formatted line must contain the name followed by "(", since substr throws when
    // find returns npos.
    return line.substr(line.find(entry.function + "("));
}

std::vector<std::string> RelayCalls(const std::vector<std::string>& functions) {
    std::vector<std::string> calls;
    for (const vxsim::RelayEntry& entry : vxsim::Relay()) {
        if (std::find(functions.begin(), functions.end(), entry.function) != functions.end())
            calls.push_back(RelayCall(entry));
    }
    return calls;
}

// Runs until the queue is empty, so messages that handlers post while others are dispatched are
// handled in the same call.
void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void EmptyTerminalTest::SetUp() {
    std::string error;
    ASSERT_TRUE(vxsim::CreateTerminal(m_dir.path(), vxsim::Profile(), &error)) << error;
    ASSERT_TRUE(vxsim::StartTerminal(m_dir.path(), &error)) << error;
}

// The framework runs this even after a failed assertion in SetUp, so it can be reached without a
// started terminal.
void EmptyTerminalTest::TearDown() { vxsim::StopTerminal(); }

void TerminalTest::StartTerminal(const vxsim::TerminalSetup& setup) {
    // A test that starts a second terminal ends the first one's process
    // before its image folder goes away.
    if (vxsim::TerminalRunning()) {
        UnloadWrapper();
        vxsim::EndProcess();
        vxsim::StopTerminal();
    }
    m_hWrapper = nullptr;
    // The assignment deletes the previous TempDir and with it the old image folder, which is why
    // the earlier terminal must already be stopped.
    m_dir = std::make_unique<TempDir>("vxterm");
    ASSERT_FALSE(m_dir->path().empty());
    std::string error;
    // A failed assertion returns from this method only; the calling test continues unless it
    // checks for itself.
    ASSERT_TRUE(vxsim::BuildTerminal(m_dir->path(), setup, &error)) << error;
    ASSERT_TRUE(vxsim::StartTerminal(m_dir->path(), &error)) << error;
}

// A failed load is recorded and also returned as null, so a test can stop with its own assertion.
// Only one handle is kept, so unload before loading again.
HMODULE TerminalTest::LoadWrapper(bool diagnostic) {
    LPCWSTR name = diagnostic ? u"VX_BarcodeWrapper_diag.dll" : u"VX_BarcodeWrapper.dll";
    m_hWrapper = LoadLibraryW(name);
    EXPECT_NE(m_hWrapper, nullptr)
        << "cannot load " << vxsim::ToUtf8(name) << ", error " << GetLastError();
    return m_hWrapper;
}

void TerminalTest::UnloadWrapper() {
    if (m_hWrapper == nullptr) return;
    EXPECT_TRUE(FreeLibrary(m_hWrapper));
    // Cleared even if FreeLibrary failed, so a later teardown does not free the same handle twice.
    m_hWrapper = nullptr;
}

void* TerminalTest::ExportAddress(const char* name) {
    if (m_hWrapper == nullptr) {
        ADD_FAILURE() << "no library loaded for " << name;
        throw std::runtime_error("no library loaded");
    }
    FARPROC address = GetProcAddressW(m_hWrapper, vxsim::ToUtf16(name).c_str());
    if (address == nullptr) {
        // Calling a missing export would crash the test program; end the test
        // here instead (the framework reports the exception as a failure).
        ADD_FAILURE() << "the library has no export " << name;
        throw std::runtime_error(std::string("missing export ") + name);
    }
    return reinterpret_cast<void*>(address);
}

std::string TerminalTest::Console() const { return vxsim::ToUtf8(vxsim::ConsoleText()); }

void TerminalTest::TearDown() {
    if (vxsim::TerminalRunning()) {
        // The library is unloaded while its process still exists; then the process ends, the
        // terminal stops, and only after that is the image folder removed. A test that already
        // unloaded it is fine, as the null handle makes this call do nothing.
        UnloadWrapper();
        vxsim::EndProcess();
        vxsim::StopTerminal();
    }
    m_hWrapper = nullptr;
    m_dir.reset();
}

}  // namespace vxtest
