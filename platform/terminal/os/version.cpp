// Version resources read from the file itself (the block a library carries
// after its VX_VERSION_INFO marker), and stamping another version into it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "faults.h"
#include "file_objects.h"
#include "image_path.h"
#include "platform/control.h"
#include "platform/file.h"
#include "platform/sysinfo.h"
#include "platform/version_block.h"
#include "relay.h"
#include "terminal.h"

namespace vxsim {
namespace {

constexpr DWORD kErrorResourceTypeNotFound = 1813;

// What GetFileVersionInfoW hands out, laid out as the platform's version
// resource: its length, the length of its value, its type, its key, and the
// fixed file information on a 32-bit boundary.
struct VersionInfoBlock {
    WORD wLength;
    WORD wValueLength;
    WORD wType;
    WCHAR szKey[16];
    WORD padding;
    VS_FIXEDFILEINFO value;
};
static_assert(offsetof(VersionInfoBlock, value) == 40, "the value sits on a 32-bit boundary");
static_assert(sizeof(VersionInfoBlock) == 92, "the version resource is 92 bytes");
constexpr char16_t kVersionKey[] = u"VS_VERSION_INFO";

// Plain reads, so that a folder or a read error is a false result and never
// an exception. Takes the descriptor and closes it.
bool ReadWholeFd(int fd, std::string* content) {
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    content->clear();
    char buffer[65536];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        content->append(buffer, size_t(n));
    }
    close(fd);
    return ok;
}

bool ReadWholeFile(const std::string& hostPath, std::string* content) {
    return ReadWholeFd(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC), content);
}

// The offset of the first marker followed by a valid fixed file
// information; npos when the file carries none.
size_t FindVersionBlock(const std::string& content) {
    static const char marker[16] = VX_VERSION_BLOCK_MARKER;
    const std::string key(marker, sizeof marker);
    for (size_t at = content.find(key); at != std::string::npos; at = content.find(key, at + 1)) {
        if (at + sizeof(VxVersionBlock) > content.size()) break;
        DWORD signature;
        std::memcpy(&signature, content.data() + at + sizeof marker, sizeof signature);
        if (signature == VS_FFI_SIGNATURE) return at;
    }
    return std::string::npos;
}

// Reads the fixed file information of a device path, with the error the
// platform gives when it cannot.
bool ReadFixedInfo(LPCWSTR fileName, VS_FIXEDFILEINFO* info, DWORD* error) {
    // A bare name is a path from the root, as every path is: the version
    // functions do not search the loader's folders.
    detail::WalkedPath path;
    *error = fileName ? detail::WalkPath(fileName, &path) : ERROR_PATH_NOT_FOUND;
    if (*error != ERROR_SUCCESS) return false;
    if (path.exists() && !path.isFolder() && path.namesFolder()) {
        *error = ERROR_INVALID_NAME;
        return false;
    }
    // Everything is decided on the file the walk opened, never on what the
    // name leads to later. Non-blocking, so that a FIFO cannot hang the open.
    const int fd = path.exists() ? path.Open(O_RDONLY | O_NONBLOCK) : -1;
    struct stat st;
    // The file is read as a shared reader: only a handle that denies
    // reading keeps it from being read.
    if (fd >= 0 && fstat(fd, &st) == 0 &&
        !detail::ShareAllows(st, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE)) {
        close(fd);
        *error = ERROR_SHARING_VIOLATION;
        return false;
    }
    std::string content;
    if (!ReadWholeFd(fd, &content)) {
        *error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    size_t at = FindVersionBlock(content);
    if (at == std::string::npos) {
        *error = kErrorResourceTypeNotFound;
        return false;
    }
    std::memcpy(info, content.data() + at + offsetof(VxVersionBlock, info), sizeof *info);
    return true;
}

bool IsVersionBlock(const VersionInfoBlock* block) {
    return block->wLength >= sizeof(VersionInfoBlock) &&
           block->wValueLength == sizeof(VS_FIXEDFILEINFO) &&
           std::memcmp(block->szKey, kVersionKey, sizeof kVersionKey) == 0 &&
           block->value.dwSignature == VS_FFI_SIGNATURE;
}

}  // namespace

bool StampVersion(const std::string& hostPath, WORD a, WORD b, WORD c, WORD d) {
    std::string content;
    if (!ReadWholeFile(hostPath, &content)) return false;
    size_t at = FindVersionBlock(content);
    if (at == std::string::npos) return false;
    // The file and the product version change together, as a library built
    // with that version would carry them.
    const DWORD words[4] = {(DWORD(a) << 16) | b, (DWORD(c) << 16) | d, (DWORD(a) << 16) | b,
                            (DWORD(c) << 16) | d};
    off_t offset =
        off_t(at + offsetof(VxVersionBlock, info) + offsetof(VS_FIXEDFILEINFO, dwFileVersionMS));
    // Written in place: the file keeps its identity and its mode.
    int fd = open(hostPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = pwrite(fd, words, sizeof words, offset) == ssize_t(sizeof words);
    ok = close(fd) == 0 && ok;
    return ok;
}

bool ReadVersion(const std::string& hostPath, WORD out[4]) {
    std::string content;
    if (!ReadWholeFile(hostPath, &content)) return false;
    size_t at = FindVersionBlock(content);
    if (at == std::string::npos) return false;
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, content.data() + at + offsetof(VxVersionBlock, info), sizeof info);
    out[0] = HIWORD(info.dwFileVersionMS);
    out[1] = LOWORD(info.dwFileVersionMS);
    out[2] = HIWORD(info.dwFileVersionLS);
    out[3] = LOWORD(info.dwFileVersionLS);
    return true;
}

}  // namespace vxsim

using namespace vxsim;

extern "C" {

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
    VX_RELAY(GetFileVersionInfoSizeW, "u s >u", lptstrFilename, lpdwHandle);
    if (lpdwHandle) *lpdwHandle = 0;
    VS_FIXEDFILEINFO info;
    DWORD error = 0;
    if (!ReadFixedInfo(lptstrFilename, &info, &error)) {
        SetLastError(error);
        return 0;
    }
    return sizeof(VersionInfoBlock);
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                LPVOID lpData) {
    VX_RELAY(GetFileVersionInfoW, "b s u u h", lptstrFilename, dwHandle, dwLen, lpData);
    if (vxsim::detail::FailByFault(vxsim::Fault::GetFileVersionInfo)) return FALSE;
    VS_FIXEDFILEINFO info;
    DWORD error = 0;
    if (!ReadFixedInfo(lptstrFilename, &info, &error)) {
        SetLastError(error);
        return FALSE;
    }
    // A buffer too small for the block is refused and left untouched.
    if (!lpData || dwLen < sizeof(VersionInfoBlock)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    VersionInfoBlock block = {};
    block.wLength = sizeof(VersionInfoBlock);
    block.wValueLength = sizeof(VS_FIXEDFILEINFO);
    block.wType = 0;
    std::memcpy(block.szKey, kVersionKey, sizeof kVersionKey);
    block.value = info;
    std::memcpy(lpData, &block, sizeof block);
    return TRUE;
}

BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    VX_RELAY(VerQueryValueW, "b h s >h >u", pBlock, lpSubBlock, lplpBuffer, puLen);
    if (!pBlock || !lpSubBlock || !lplpBuffer || !puLen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* block = static_cast<const VersionInfoBlock*>(pBlock);
    bool root = lpSubBlock[0] == u'\\' && lpSubBlock[1] == 0;
    if (!root || !IsVersionBlock(block)) {
        SetLastError(kErrorResourceTypeNotFound);
        return FALSE;
    }
    *lplpBuffer = const_cast<VS_FIXEDFILEINFO*>(&block->value);
    *puLen = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

}  // extern "C"
