// Picture decoding for the imagers. No decoder is wired in yet: a picture in
// the view yields no read.
#include "image_reads.h"

namespace vxengine {

std::vector<DecodedRead> DecodeImage(const std::string& hostPath) {
    (void)hostPath;
    return {};
}

}  // namespace vxengine
