// Shared pieces of the fuzz targets: temporary images, registry and host-file
// helpers, message pumping.
#include "fuzz_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vxfuzz {

namespace fs = std::filesystem;

namespace {

// Folders made by this process, removed at exit (libFuzzer exits through
// exit(), so static destructors run).
struct TempFolders {
    std::vector<std::string> paths;
    // The terminal is stopped before its image folder is deleted, so it is no longer running on
    // files that are being removed. This runs only on a normal exit: std::abort skips static
    // destructors, so a run ended by an abort leaves its folders on disk.
    ~TempFolders() {
        vxsim::StopTerminal();
        for (const std::string& path : paths) {
            // The error_code overload reports a failed removal without throwing; an exception
            // leaving a destructor would terminate the process, and the remaining folders would be
            // skipped.
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};
// Constructed on the first call, so a process that never makes a folder never runs the destructor
// either.
TempFolders& Folders() {
    static TempFolders folders;
    return folders;
}

}  // namespace

std::string MakeTempDir(const std::string& tag) {
    const char* base = getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp: tag "demo" then gives
    // "/tmp/demo-XXXXXX". mkdtemp needs the six trailing X characters.
    std::string pattern =
        (base && *base ? std::string(base) : std::string("/tmp")) + "/" + tag + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it gets a writable, zero-terminated copy;
    // afterwards the buffer holds the real folder name.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        std::fprintf(stderr, "cannot create a temporary folder from %s\n", pattern.c_str());
        std::abort();
    }
    Folders().paths.push_back(buffer.data());
    return buffer.data();
}

// The image is a subfolder of the temporary folder, which leaves the parent free for files that
// must lie outside the image.
std::string StartImage(const vxsim::TerminalSetup& setup, const std::string& tag) {
    std::string dir = MakeTempDir(tag) + "/image";
    std::string error;
    // Starting is attempted only after a successful build; whichever step fails leaves its text in
    // error.
    if (!vxsim::BuildTerminal(dir, setup, &error) || !vxsim::StartTerminal(dir, &error)) {
        std::fprintf(stderr, "cannot start the fuzzing image: %s\n", error.c_str());
        std::abort();
    }
    return dir;
}

bool SetValue(const std::u16string& key, const std::u16string& name, DWORD type,
              const std::vector<BYTE>& data) {
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, 0, nullptr, &hKey,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // data() of an empty vector may be null, so a zero-length value is written from the address of
    // a real byte with size 0.
    static const BYTE kNone = 0;
    LONG rc = RegSetValueExW(hKey, name.c_str(), 0, type, data.empty() ? &kNone : data.data(),
                             static_cast<DWORD>(data.size()));
    RegCloseKey(hKey);
    return rc == ERROR_SUCCESS;
}

void DeleteValue(const std::u16string& key, const std::u16string& name) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, 0, &hKey) != ERROR_SUCCESS) return;
    RegDeleteValueW(hKey, name.c_str());
    RegCloseKey(hKey);
}

bool QueryValue(const std::u16string& key, const std::u16string& name, DWORD* type,
                std::vector<BYTE>* data) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, 0, &hKey) != ERROR_SUCCESS) return false;
    // The first query only learns the size, the second fetches the bytes. If the first fails, data
    // and type stay untouched.
    DWORD size = 0;
    DWORD valueType = REG_NONE;
    LONG rc = RegQueryValueExW(hKey, name.c_str(), nullptr, &valueType, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        data->assign(size, 0);
        rc = RegQueryValueExW(hKey, name.c_str(), nullptr, &valueType,
                              data->empty() ? nullptr : data->data(), &size);
        data->resize(size);
    }
    RegCloseKey(hKey);
    if (rc != ERROR_SUCCESS) return false;
    if (type != nullptr) *type = valueType;
    return true;
}

void DeleteTree(const std::u16string& key) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, 0, &hKey) != ERROR_SUCCESS) return;
    // Sub-keys first: the platform, like the terminal, deletes leaf keys.
    for (;;) {
        WCHAR name[1024];
        // The call overwrites cch with the name's length, so the capacity is set again on every
        // pass.
        DWORD cch = 1024;
        if (RegEnumKeyExW(hKey, 0, name, &cch, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        std::u16string child = key + u"\\" + std::u16string(name, cch);
        HKEY hChild = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, child.c_str(), 0, 0, &hChild) != ERROR_SUCCESS) break;
        RegCloseKey(hChild);
        DeleteTree(child);
        // A name the path syntax cannot reach (one with a backslash) is
        // deleted through the parent's handle.
        if (RegDeleteKeyW(hKey, name) != ERROR_SUCCESS) break;
    }
    RegCloseKey(hKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
}

// Lowest byte first: 0x12345678 becomes 78 56 34 12.
std::vector<BYTE> DwordBytes(DWORD value) {
    return {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
}

// Low byte first for each code unit: u"A" gives 41 00, and 41 00 00 00 when terminated.
std::vector<BYTE> Utf16Bytes(std::u16string_view text, bool terminated) {
    std::vector<BYTE> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

bool WriteHostFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty string, the same answer as for an empty file.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void PumpMessages() {
    MSG msg;
    // PM_REMOVE takes each message off the queue; without it the loop would keep finding the same
    // one.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace vxfuzz
