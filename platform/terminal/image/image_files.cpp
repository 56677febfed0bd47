// The image's own files written whole, through a temporary file renamed in
// place. A writer killed before the rename leaves "NAME.tmp.PID", which the
// next start of the terminal removes.
#include "image_files.h"

#include <unistd.h>

#include <cstdio>

namespace vxsim::detail {

bool WriteFileAtomically(const std::string& path, const std::string& content) {
    std::string temp = path + ".tmp." + std::to_string(getpid());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

}  // namespace vxsim::detail
