// The symbology names a request may put in the scanner's view: the library's
// numbering, from the one list its public header states (VX_SYMBOLOGY_LIST),
// which the engines' tables and vxterm's names are checked against as well.
#include "VX_BarcodeWrapper.h"
#include "platform/channel.h"

namespace vxsim {
namespace {

#define VXSIM_SYMBOLOGY_NAME(id, suffix, name) name,
const char* const kSymbologyNames[] = {VX_SYMBOLOGY_LIST(VXSIM_SYMBOLOGY_NAME)};
#undef VXSIM_SYMBOLOGY_NAME

// A request writes a space of a name as "_", as the engines read it.
bool SameName(std::string_view listed, std::string_view given) {
    if (listed.size() != given.size()) return false;
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i] != given[i] && !(listed[i] == ' ' && given[i] == '_')) return false;
    return true;
}

}  // namespace

bool IsSymbologyName(std::string_view name) {
    for (const char* listed : kSymbologyNames)
        if (SameName(listed, name)) return true;
    return false;
}

}  // namespace vxsim
