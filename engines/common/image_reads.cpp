// Picture decoding for the engines, over the shared barcode-picture decoder.
#include "image_reads.h"

#include "barcode_image.h"

namespace vxengine {

// Clears *error, which must not be null, because the decoder writes it only on failure, then moves
// each barcode that has symbology names into a read, in the order found.
std::vector<DecodedRead> DecodeImage(const std::string& hostPath, std::string* error) {
    std::vector<DecodedRead> reads;
    error->clear();
    for (vximaging::DecodedBarcode& barcode : vximaging::DecodeImageFile(hostPath, error)) {
        // A format absent from the decoder's own table arrives without names.
        if (barcode.symbologies.empty()) continue;
        DecodedRead read;
        read.symbologies = std::move(barcode.symbologies);
        read.linear = barcode.linear;
        read.text = std::move(barcode.text);
        reads.push_back(std::move(read));
    }
    return reads;
}

}  // namespace vxengine
