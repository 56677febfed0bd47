// Picture decoding for the engines on Windows, which has no picture library:
// the host decodes the picture beforehand into "<picture>.reads", one
// barcode a line: "1" or "0" (linear or not), a tab, its symbology names
// separated by commas, a tab, its text (UTF-8).
#include <fstream>

#include "image_reads.h"
#include "platform/control.h"

namespace vxengine {

std::vector<DecodedRead> DecodeImage(const std::string& hostPath, std::string* error) {
    std::vector<DecodedRead> reads;
    error->clear();
    std::ifstream in(hostPath + ".reads", std::ios::binary);
    if (!in) {
        *error = hostPath + " (not decoded on the host)";
        return reads;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) continue;
        DecodedRead read;
        read.linear = line.compare(0, first, "1") == 0;
        const std::string names = line.substr(first + 1, second - first - 1);
        for (size_t begin = 0; begin <= names.size();) {
            size_t comma = names.find(',', begin);
            if (comma == std::string::npos) comma = names.size();
            if (comma > begin) read.symbologies.push_back(names.substr(begin, comma - begin));
            begin = comma + 1;
        }
        read.text = vxsim::ToUtf16(line.substr(second + 1));
        if (!read.symbologies.empty()) reads.push_back(read);
    }
    return reads;
}

}  // namespace vxengine
