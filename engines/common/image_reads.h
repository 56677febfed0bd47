// Decoding a picture placed in the scanner's view into reads.
#pragma once

#include <string>
#include <vector>

namespace vxengine {

// One barcode found in a picture. Its format may stand for several common
// symbology names, most specific first ("GS1_DATABAR14", "RSS14"): an engine
// reads it as the first of them it has a code for.
struct DecodedRead {
    std::vector<std::string> symbologies;
    bool linear = false;  // a one-row symbology, which a linear scanner reads too
    std::u16string text;
};

// The barcodes found in the picture at the host path, in the order found;
// none when the picture cannot be read (and *error says why) or holds no
// barcode (*error stays empty).
std::vector<DecodedRead> DecodeImage(const std::string& hostPath, std::string* error);

}  // namespace vxengine
