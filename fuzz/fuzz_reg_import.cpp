// Fuzzes the importer of exported registries (MergeRegFile) with any bytes,
// over a fixed hive. A refused file leaves the hive as it was and names the
// line (a line the file has); an accepted one gives a hive whose registry.reg
// text reads back to it, and importing the same file again changes nothing
// (every line sets or deletes, so the second pass finds it all done).
#include <string>

#include "fuzz_support.h"
#include "hive_file.h"
#include "reg_import.h"

using vxsim::detail::Hive;
using vxsim::detail::MergeRegFile;
using vxsim::detail::ParseHive;
using vxsim::detail::WriteHive;

namespace {

const char kBase[] =
    "REGEDIT4\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Quazenport\\Barcode]\r\n"
    "\"BarcodePath\"=\"\\\\Nand\\\\QZApp\\\\\"\r\n"
    "\"UseLocalSetting\"=dword:00000001\r\n"
    "[HKEY_LOCAL_MACHINE\\Quazenport\\HotKey]\r\n"
    "\"Odd\"=hex(2):41,00,42\r\n";

size_t LineCount(std::string_view bytes) {
    size_t lines = 1;
    for (char c : bytes) lines += c == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The code page of an 8-bit REGEDIT4 file is the running terminal's.
    const std::string dir = vxfuzz::MakeTempDir("fuzz-regimport");
    std::string error;
    if (!vxsim::CreateTerminal(dir, vxsim::Profile(), &error) ||
        !vxsim::StartTerminal(dir, &error)) {
        std::fprintf(stderr, "cannot start the fuzzing image: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Hive base;
    std::string error;
    FUZZ_CHECK(ParseHive(kBase, &base, &error), "reference hive: %s", error.c_str());
    const std::string before = WriteHive(base);

    Hive merged;
    FUZZ_CHECK(ParseHive(kBase, &merged, &error), "reference hive: %s", error.c_str());
    std::vector<std::string> warnings;
    error.clear();
    if (!MergeRegFile(bytes, base, &merged, &warnings, &error)) {
        FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos,
                   "a refusal gives no one-line reason: '%s'", error.c_str());
        FUZZ_CHECK(WriteHive(merged) == before && WriteHive(base) == before,
                   "a refused file changed a hive");
        if (error.compare(0, 5, "line ") == 0) {
            const size_t line = std::strtoul(error.c_str() + 5, nullptr, 10);
            // A UTF-16 file has its lines in two bytes each; any count of
            // newline bytes is at least its count of lines.
            FUZZ_CHECK(line >= 1 && line <= LineCount(bytes), "refused at line %zu of %zu", line,
                       LineCount(bytes));
        }
        return 0;
    }
    FUZZ_CHECK(WriteHive(base) == before, "the import changed its base");
    const std::string written = WriteHive(merged);
    Hive reread;
    FUZZ_CHECK(ParseHive(written, &reread, &error), "the merged hive does not read back: %s\n%s",
               error.c_str(), written.c_str());
    FUZZ_CHECK(WriteHive(reread) == written, "the merged hive's text changes on a round trip");

    Hive again;
    std::vector<std::string> more;
    FUZZ_CHECK(MergeRegFile(bytes, merged, &again, &more, &error),
               "a file accepted once is refused over its own result: %s", error.c_str());
    FUZZ_CHECK(WriteHive(again) == written, "importing the same file twice changed the hive");
    FUZZ_CHECK(more.size() == warnings.size(), "the warnings differ the second time");
    return 0;
}
