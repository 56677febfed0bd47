// Command-line handling shared by the verbs: options, one-line errors and
// the names the simulator accepts for releases, engines and symbologies.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vxterm {

// Exit codes: 0 done, 1 the work failed, 2 a bad command line.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options;  // "--os" -> values
    std::set<std::string> flags;                              // "--trace"

    bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
    // The last value of an option, or fallback.
    std::string Get(const std::string& option, const std::string& fallback = "") const;
};

// Splits argv (after the verb) into positionals, "--name value" options and
// "--flag" flags; an unknown option, or one missing its value, is an error.
bool ParseArgs(int argc, char** argv, const std::set<std::string>& valueOptions,
               const std::set<std::string>& flagOptions, Args* args, std::string* error);

// The text with ASCII letters made lower case (names are matched this way).
std::string Lower(std::string text);

// Prints "vxterm VERB: message" on stderr and answers the exit code.
int Fail(const std::string& verb, const std::string& message, int code = kExitUsage);

// The command line's names of releases, engine types and models, from the
// catalogue (platform/catalogue.h), matched in any case; a code outside it is
// shown as "code N".
bool ParseOs(const std::string& name, int* code);
std::string OsName(int code);
std::string OsNames();  // "unknown, wce5, ..." for messages and help
// Engine types by their --engine names, and "none" for no engine.
bool ParseEngine(const std::string& name, int* type);
std::string EngineName(int type);
std::string EngineNames();  // every --engine name, then "none"
std::string ModelName(int code);
bool ParseVersion(const std::string& text, unsigned short out[4]);
// A number in decimal or with a 0x prefix.
bool ParseNumber(const std::string& text, long long* value);

// The symbology names of the library's numbering, the simulator's own lookup.
std::string SymbologyName(int id);
// By name (case-insensitive, spaces or underscores alike) or by id.
bool ParseSymbology(const std::string& text, int* id);

}  // namespace vxterm
