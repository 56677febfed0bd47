// Command-line parsing, error reporting and name tables of the simulator.
#include "cli.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "VX_BarcodeWrapper.h"
#include "platform/catalogue.h"

namespace vxterm {

// Splits a verb's arguments and translates between typed text and numeric codes. ParseArgs fills
// an Args, which Get then reads; the other parsers answer through an out parameter and return
// false when the text doesn't fit. Release, engine and model names come from the catalogue's
// tables, symbology names from an array expanded from the library's list macro. Lookups by name
// fold both sides to upper case, so neither the user's spelling nor the table's decides a match.
std::string Args::Get(const std::string& option, const std::string& fallback) const {
    auto it = options.find(option);
    // back() needs a non-empty list, so an option entered without values counts as absent.
    return it == options.end() || it->second.empty() ? fallback : it->second.back();
}

bool ParseArgs(int argc, char** argv, const std::set<std::string>& valueOptions,
               const std::set<std::string>& flagOptions, Args* args, std::string* error) {
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        // The size test leaves a bare "--" among the positionals, along with "-5" or "-x".
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (flagOptions.count(arg)) {
                args->flags.insert(arg);
            } else if (valueOptions.count(arg)) {
                if (i + 1 >= argc) {
                    *error = "option " + arg + " needs a value";
                    return false;
                }
                // The next argument is taken whatever it looks like, so "--os --trace" stores
                // "--trace" as the value of --os. Repeated options pile up in order.
                args->options[arg].push_back(argv[++i]);
            } else {
                *error = "unknown option " + arg;
                return false;
            }
        } else {
            args->positional.push_back(arg);
        }
    }
    return true;
}

int Fail(const std::string& verb, const std::string& message, int code) {
    std::fflush(stdout);  // what was printed before the error comes first
    std::fprintf(stderr, "vxterm %s: %s\n", verb.c_str(), message.c_str());
    return code;
}

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for a negative char other than EOF, which a byte
    // above 127 can be.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

#define VXTERM_SYMBOLOGY_NAME(id, suffix, name) name,
// Keeps only the name column of the list. SymbologyName indexes the array by id, so the list has
// to stay in id order, starting at 0.
const char* const kSymbologyNames[] = {VX_SYMBOLOGY_LIST(VXTERM_SYMBOLOGY_NAME)};
#undef VXTERM_SYMBOLOGY_NAME

// Names compare with spaces and underscores alike ("CODABLOCK F").
std::string NameKey(const std::string& s) {
    std::string key = Upper(s);
    for (char& c : key)
        if (c == ' ') c = '_';
    return key;
}

}  // namespace

bool ParseOs(const std::string& name, int* code) {
    for (const vxsim::Release& release : vxsim::kReleases)
        if (Upper(name) == Upper(release.optionName)) {
            *code = release.code;
            return true;
        }
    return false;
}

std::string OsName(int code) {
    const vxsim::Release* release = vxsim::FindRelease(code);
    return release ? release->optionName : "code " + std::to_string(code);
}

std::string OsNames() {
    std::string names;
    for (const vxsim::Release& release : vxsim::kReleases)
        names += (names.empty() ? "" : ", ") + std::string(release.optionName);
    return names;
}

bool ParseEngine(const std::string& name, int* type) {
    // "none" is matched apart from the engine table, just as EngineName and EngineNames add it by
    // hand.
    if (Upper(name) == "NONE") {
        *type = vxsim::kNoEngine;
        return true;
    }
    for (const vxsim::EngineType& engine : vxsim::kEngineTypes)
        if (Upper(name) == Upper(engine.optionName)) {
            *type = engine.code;
            return true;
        }
    return false;
}

std::string EngineName(int type) {
    if (type == vxsim::kNoEngine) return "none";
    const vxsim::EngineType* engine = vxsim::FindEngineType(type);
    return engine ? engine->optionName : "code " + std::to_string(type);
}

std::string EngineNames() {
    std::string names;
    // Each name brings its own ", ", so the closing "none" needs no separator, and an empty table
    // would give just "none".
    for (const vxsim::EngineType& engine : vxsim::kEngineTypes)
        names += engine.optionName + std::string(", ");
    return names + "none";
}

std::string ModelName(int code) {
    const vxsim::TerminalModel* model = vxsim::FindTerminalModel(code);
    return model ? model->name : "code " + std::to_string(code);
}

bool ParseVersion(const std::string& text, unsigned short out[4]) {
    const char* p = text.c_str();
    for (int i = 0; i < 4; ++i) {
        // strtoul would skip blanks and accept a sign, so each part has to start with a digit:
        // "5.-1.0.0" and "5..1.0" both fail.
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        char* end = nullptr;
        unsigned long v = std::strtoul(p, &end, 10);
        // Catches overflow too, since strtoul then returns its largest value. Parts stored before
        // a failure stay in out, so it is meaningful only on true.
        if (v > 65535) return false;
        out[i] = static_cast<unsigned short>(v);
        p = end;
        if (i < 3) {
            if (*p != '.') return false;
            ++p;
        }
    }
    return *p == '\0';
}

bool ParseNumber(const std::string& text, long long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // The base is chosen here rather than by strtoll, so "010" is ten and not octal eight. A bare
    // "0x" is too short for hex and fails as decimal at the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    long long v = std::strtoll(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (*end != '\0' || end == text.c_str() + (hex ? 2 : 0)) return false;
    *value = v;
    return true;
}

std::string SymbologyName(int id) {
    if (id < 0 || id >= VX_SYM_COUNT) return "UNKNOWN";
    return kSymbologyNames[id];
}

bool ParseSymbology(const std::string& text, int* id) {
    long long n = 0;
    if (ParseNumber(text, &n)) {
        // A number outside the range is refused here and not looked up as a name.
        if (n < 0 || n >= VX_SYM_COUNT) return false;
        *id = int(n);
        return true;
    }
    for (int i = 0; i < VX_SYM_COUNT; ++i)
        if (NameKey(text) == NameKey(kSymbologyNames[i])) {
            *id = i;
            return true;
        }
    return false;
}

}  // namespace vxterm
