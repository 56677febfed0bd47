// The Windows build has no picture library: labels are drawn on the host.
#include "verbs.h"

namespace vxterm {

bool WriteLabel(const std::string&, const std::string&, const std::string&, std::string* error) {
    *error = "labels are drawn on the host: use an 'image' step with a picture made by vxterm label";
    return false;
}

}  // namespace vxterm
