// The pictures the scanner's view takes: PNG files, checked by their
// signature and header before they are put in view.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/channel.h"

namespace vxsim {
namespace {

// Reads four bytes, most significant first, so 00 00 00 0D gives 13. Each is widened before its
// shift, as a byte promoted to int could overflow at 24 bits.
uint32_t BigEndian(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t Crc32(const unsigned char* p, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= p[i];
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

}  // namespace

bool IsPngPicture(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block
    if (fd < 0) return false;
    struct stat st;
    // 8 bytes of signature, then the IHDR chunk: 4 of length, 4 of type, 13 of data and 4 of CRC.
    // A shorter file fails the read below.
    unsigned char head[33];
    const bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
    close(fd);
    if (!read) return false;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(head, kSignature, 8) != 0 || BigEndian(head + 8) != 13 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    const uint32_t width = BigEndian(head + 16), height = BigEndian(head + 20);
    const unsigned depth = head[24], colour = head[25];
    // PNG ties the bit depth to the colour type: 16 bits fit greyscale (0) but not a palette (3).
    const bool depthFits = colour == 0
                               ? depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16
                           : colour == 3 ? depth == 1 || depth == 2 || depth == 4 || depth == 8
                           : colour == 2 || colour == 4 || colour == 6 ? depth == 8 || depth == 16
                                                                       : false;
    // The CRC covers the chunk's type and data, 4 + 13 = 17 bytes, but not its length.
    return width >= 1 && width <= 0x7FFFFFFFu && height >= 1 && height <= 0x7FFFFFFFu &&
           depthFits && head[26] == 0 && head[27] == 0 && head[28] <= 1 &&
           BigEndian(head + 29) == Crc32(head + 12, 17);
}

}  // namespace vxsim
