// vxterm import: merges a terminal's exported registry (.reg) into an image's
// HKEY_LOCAL_MACHINE, holding the image as a program does while it writes.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli.h"
#include "platform/control.h"
#include "platform/registry_import.h"
#include "verbs.h"

namespace vxterm {

// Merges an exported registry file into an image. RunImport reads the whole file into memory
// first, so a file that cannot be read fails before the image is started; ImportRegistry then
// starts the image, merges the bytes and stops it again. The two helpers are not static, and
// ImportRegistry takes the verb's name for its messages, so code outside can call them too.
static int RunImport(int argc, char** argv);

const Verb kImportVerb = {
    "import", "merge a terminal's exported registry (.reg) into an image",
    "usage: vxterm import DIR FILE.reg\n"
    "\n"
    "Merges FILE.reg into the HKEY_LOCAL_MACHINE of the image in DIR and writes\n"
    "registry.reg once. Both forms regedit writes are read: \"Windows Registry\n"
    "Editor Version 5.00\" (UTF-16LE with a byte-order mark) and REGEDIT4 (UTF-8,\n"
    "or else the image's ANSI code page). [KEY] creates a key, [-KEY] deletes it,\n"
    "\"NAME\"=- deletes a value; strings, dword:, hex: and hex(N): values are stored\n"
    "with the type and bytes the file states (8-bit hex(2)/hex(7) text of a\n"
    "REGEDIT4 file is widened to UTF-16). Keys of other roots are skipped with a\n"
    "warning. A line it cannot take is an error naming the line, and then nothing\n"
    "changes. Refused while a program runs on the image.\n",
    RunImport};

bool ReadRegistryFile(const std::string& file, std::string* bytes, std::string* error) {
    struct stat st {};
    // Binary mode keeps the bytes as they are in the file, which UTF-16 text depends on.
    std::ifstream in(file, std::ios::binary);
    if (stat(file.c_str(), &st) != 0 || !in) {
        *error = "cannot read " + file + ": " + std::strerror(errno);
        return false;
    }
    // Opening a directory for reading can succeed, so the kind of file is tested separately
    // instead of taking the open stream as proof.
    if (!S_ISREG(st.st_mode)) {
        *error = file + " is not a file";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    *bytes = text.str();
    return true;
}

int ImportRegistry(const char* verb, const std::string& dir, const std::string& file,
                   const std::string& bytes) {
    std::string error;
    // Returns without StopTerminal, as there is no started terminal to stop; past this point the
    // stop must be reached.
    if (!vxsim::StartTerminal(dir, &error)) return Fail(verb, error, kExitFailed);
    std::vector<std::string> warnings;
    const bool merged = vxsim::ImportRegistry(bytes, &warnings, &error);
    // Stops the terminal before the result is looked at, so that a failed merge lets go of the
    // image as well. The warnings and the error are held in local variables and can be printed
    // afterwards.
    vxsim::StopTerminal();
    // Warnings are shown whether or not the merge succeeded, ahead of the final error.
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "vxterm %s: %s: %s\n", verb, file.c_str(), warning.c_str());
    if (!merged) return Fail(verb, file + ": " + error + "; nothing was changed", kExitFailed);
    return kExitOk;
}

static int RunImport(int argc, char** argv) {
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, {}, {}, &args, &error)) return Fail("import", error);
    if (args.positional.size() != 2)
        return Fail("import", args.positional.size() < 2 ? "usage: vxterm import DIR FILE.reg"
                                                         : "too many arguments");
    std::string bytes;
    if (!ReadRegistryFile(args.positional[1], &bytes, &error))
        return Fail("import", error, kExitFailed);
    const int status = ImportRegistry("import", args.positional[0], args.positional[1], bytes);
    if (status == kExitOk)
        std::printf("imported %s into %s\n", args.positional[1].c_str(),
                    args.positional[0].c_str());
    return status;
}

}  // namespace vxterm
