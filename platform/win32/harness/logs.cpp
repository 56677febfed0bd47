// The harness's files on Win32: the image folder the scenario runner
// started, and its logs.
#include "logs.h"

#include <vector>

namespace vxwin {

// Finds the image folder through an environment variable and appends to, reads or empties files in
// its logs folder. No path or handle is kept between calls: a log operation asks LogPath, which
// asks TerminalFolder, then opens and closes the file itself. An empty path means no folder is
// set, and the operation then does nothing or reads as empty, as it does when the file cannot be
// opened.
std::wstring TerminalFolder() {
    wchar_t buffer[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(L"VX_TERMINAL", buffer, MAX_PATH);
    // A buffer that is too small yields the size needed, terminator included: 259 characters fit,
    // while 260 return 261 and count as no folder.
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    return std::wstring(buffer, n);
}

std::wstring LogPath(const wchar_t* name) {
    const std::wstring folder = TerminalFolder();
    if (folder.empty()) return std::wstring();
    return folder + L"\\logs\\" + name;
}

void AppendLog(const wchar_t* name, const std::string& bytes) {
    const std::wstring path = LogPath(name);
    if (path.empty()) return;
    // Appending handles of several modules interleave whole writes.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ReadWholeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string text;
    std::vector<char> chunk(4096);
    DWORD got = 0;
    // A successful read of 0 bytes marks the end: 5000 bytes arrive as 4096, 904, then 0. A failed
    // read also stops here, keeping what was read.
    while (ReadFile(file, chunk.data(), DWORD(chunk.size()), &got, nullptr) && got > 0)
        text.append(chunk.data(), got);
    CloseHandle(file);
    return text;
}

std::string ReadLog(const wchar_t* name) {
    const std::wstring path = LogPath(name);
    return path.empty() ? std::string() : ReadWholeFile(path);
}

void ClearLog(const wchar_t* name) {
    const std::wstring path = LogPath(name);
    if (path.empty()) return;
    // CREATE_ALWAYS does the emptying, and creates a missing file, but not a missing logs folder.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace vxwin
