// The Windows build has no picture library: labels are drawn and pictures
// decoded on the host, into "<picture>.reads" beside the picture.
#include <fstream>

#include "verbs.h"

namespace vxterm {

bool WriteLabel(const std::string&, const std::string&, const std::string&, std::string* error) {
    *error = "labels are drawn on the host: use an 'image' step with a picture made by vxterm label";
    return false;
}

}  // namespace vxterm

namespace vxterm {

bool ReadablePicture(const std::string& path, std::string* reason) {
    if (std::ifstream(path + ".reads")) return true;
    *reason = path + " (not decoded on the host: no " + path + ".reads)";
    return false;
}

}  // namespace vxterm
