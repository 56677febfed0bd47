// Decoding a picture placed in the scanner's view into reads.
#pragma once

#include <string>
#include <vector>

namespace vxengine {

struct DecodedRead {
    std::string symbology;  // the common name of its symbology ("QR")
    std::u16string text;
};

// The barcodes found in the picture at the host path, in the order found;
// none when the picture cannot be read or holds no barcode.
std::vector<DecodedRead> DecodeImage(const std::string& hostPath);

}  // namespace vxengine
