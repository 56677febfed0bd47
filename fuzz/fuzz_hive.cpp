// Fuzzes the platform's registry.reg loader (ParseHive) with any text. A
// rejected text leaves the previous hive intact and says why; an accepted one
// writes back (WriteHive) into text that parses to the same keys and values,
// byte for byte and in the same order.
#include <string>

#include "fuzz_support.h"
#include "hive_file.h"

using vxsim::detail::Hive;
using vxsim::detail::ParseHive;
using vxsim::detail::RegKey;
using vxsim::detail::WriteHive;

namespace {

const char kPrevious[] =
    "REGEDIT4\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Quazenport\\Barcode]\r\n"
    "\"BarcodePath\"=\"\\\\Nand\\\\QZApp\\\\\"\r\n"
    "\"UseLocalSetting\"=dword:00000001\r\n"
    "\"Odd\"=hex(1):41,00,42\r\n";

// Same names (case kept), types, bytes and order, all the way down; a
// deleted sub-key never stands in a parsed hive.
bool SameKey(const RegKey& a, const RegKey& b, std::string* where) {
    if (a.name != b.name || a.values.size() != b.values.size() ||
        a.subkeys.size() != b.subkeys.size() || a.deleted || b.deleted) {
        *where = vxsim::ToUtf8(a.name) + " / " + vxsim::ToUtf8(b.name);
        return false;
    }
    for (size_t i = 0; i < a.values.size(); ++i) {
        const auto& va = a.values[i];
        const auto& vb = b.values[i];
        if (va.name != vb.name || va.type != vb.type || va.data != vb.data) {
            *where = vxsim::ToUtf8(a.name) + " value " + vxsim::ToUtf8(va.name);
            return false;
        }
    }
    for (size_t i = 0; i < a.subkeys.size(); ++i) {
        if (a.subkeys[i]->parent != &a || b.subkeys[i]->parent != &b) {
            *where = vxsim::ToUtf8(a.subkeys[i]->name) + " has the wrong parent";
            return false;
        }
        if (!SameKey(*a.subkeys[i], *b.subkeys[i], where)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Hive previous;
    std::string error;
    FUZZ_CHECK(ParseHive(kPrevious, &previous, &error), "reference hive: %s", error.c_str());
    const std::string before = WriteHive(previous);

    Hive hive;
    FUZZ_CHECK(ParseHive(kPrevious, &hive, &error), "reference hive: %s", error.c_str());
    error.clear();
    if (!ParseHive(text, &hive, &error)) {
        FUZZ_CHECK(!error.empty(), "a rejected hive gives no reason");
        FUZZ_CHECK(error.find('\n') == std::string::npos, "reason is not one line: %s",
                   error.c_str());
        std::string where;
        FUZZ_CHECK(SameKey(*previous.root, *hive.root, &where) && WriteHive(hive) == before,
                   "a rejected hive changed the previous one at %s", where.c_str());
        return 0;
    }

    const std::string written = WriteHive(hive);
    Hive reread;
    error.clear();
    FUZZ_CHECK(ParseHive(written, &reread, &error), "written hive is rejected: %s\n%s",
               error.c_str(), written.c_str());
    std::string where;
    FUZZ_CHECK(SameKey(*hive.root, *reread.root, &where), "round trip differs at %s",
               where.c_str());
    FUZZ_CHECK(WriteHive(reread) == written, "second write differs");

    return 0;
}
