// The terminal image's profile.ini: an INI-style text a person can read and
// edit. Unknown keys and bad values are refused with the line they stand on.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "image_files.h"
#include "terminal.h"

namespace vxsim {
namespace {

// Lists are written on one line, separated by '|', which no file name or
// export name contains.
constexpr char kListSeparator = '|';

// Cuts spaces, tabs, CR and LF at both ends. A file with CRLF line ends reads the same as one with
// LF, because getline leaves the CR on the line and it goes here. Text made of blanks alone gives
// an empty string.
std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Folds the letters A to Z and no others: the locale plays no part, and the bytes of a UTF-8
// sequence stay as they are.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    return text;
}

// On false *out is left as it was, so a refused value changes nothing.
bool ParseBool(const std::string& text, bool* out) {
    std::string v = Lower(text);
    if (v == "yes" || v == "true" || v == "1" || v == "on") {
        *out = true;
        return true;
    }
    if (v == "no" || v == "false" || v == "0" || v == "off") {
        *out = false;
        return true;
    }
    return false;
}

// Both bounds are inclusive, and *out is written only on success. A caller may leave its variable
// unset as long as it reads it only after true.
bool ParseInteger(const std::string& text, long long min, long long max, long long* out) {
    if (text.empty()) return false;
    size_t used = 0;
    long long value = 0;
    try {
        // Base 0 takes the base from the prefix: "0x10" is 16, "10" is 10 and "010" is octal, 8.
        // stoll throws on text without a number and on one too large for long long; both end as
        // false.
        value = std::stoll(text, &used, 0);
    } catch (...) {
        return false;
    }
    // used counts the characters stoll took. For "12ab" it is 2 of 4, so a number with something
    // after it is refused instead of cut short.
    if (used != text.size() || value < min || value > max) return false;
    *out = value;
    return true;
}

// Blank text gives no items rather than one empty item. "a | b" gives "a" and "b", and "a||b"
// keeps an empty item in the middle, but "a|" gives just "a", since getline finds nothing after
// the last separator.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    if (Trim(text).empty()) return items;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, kListSeparator)) items.push_back(Trim(item));
    return items;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Always eight digits, so 0x1F is written 0x0000001F. With the prefix and the final NUL that is 11
// of the buffer's 16 characters, and ParseInteger reads the form back through its prefix.
std::string Hex(DWORD value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", value);
    return buf;
}

// The blanks put around the separator are for the reader; SplitList trims them off again.
std::string JoinList(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) text += std::string(" ") + kListSeparator + " ";
        text += items[i];
    }
    return text;
}

// A section of the profile as it is written: the comment above its header
// (each line starting with "; ", or none).
struct Section {
    // Matched by text with Field::section. ProfileText writes a field only under a section listed
    // here, while LoadProfile knows sections from the fields alone: a field whose section is
    // missing from kSections would be read but never written.
    const char* name;
    // Must end in a newline when not empty, since ProfileText puts the "[name]" header straight
    // after it.
    const char* comment;
};

// The sections in the order they are written.
const Section kSections[] = {
    {"version", "; What GetVersionExW reports, or that it fails.\n"},
    {"program", "; The calling program, as GetModuleFileNameW(NULL) answers it.\n"},
    {"text", ""},
    {"dio1", "; The DIO1: driver: absent, value (answers its value) or failing.\n"},
    {"tray", "; The tray program and how many close requests it ignores.\n"},
    {"console", "; Debug console output echoed to standard error.\n"},
    {"clock", "; virtual (instant pauses) or real.\n"},
    {"engine",
     "; What every engine's Open answers; whether its flag record stays unfilled;\n"
     "; whether engines journal their calls (logs/journal.log).\n"},
    {"loader",
     "; Extra folders for bare library names, after the program's folder and\n"
     "; \\Windows (@platform: the build's folder, seen read-only in \\Windows), and\n"
     "; exports hidden from GetProcAddressW (file!export), separated by |.\n"},
    {"trace",
     "; The relay trace (logs/relay.log): no, yes (the loaded libraries' calls\n"
     "; into the platform) or all (the program's too).\n"},
    {"logs",
     "; The size in bytes at which logs/NAME.log moves to NAME.log.1 and a new\n"
     "; file starts, and how many entries (journal calls, message boxes, relayed\n"
     "; calls, console lines) the terminal keeps in memory.\n"},
};

// One entry of the profile: its section and key, how it is read and how it
// is written. Reading and writing go through this one table, so a key cannot
// be read without being written.
struct Field {
    // Section and key must be lower case here: LoadProfile lowers what the file says and then
    // compares exactly.
    const char* section;
    const char* key;
    // Stores the value; false when it is not a valid value for the key.
    std::function<bool(const std::string&, Profile*)> parse;
    // The value's text as the profile writes it.
    std::function<std::string(const Profile&)> format;
    const char* expected;  // what a valid value looks like, for the message
    // An empty list is written "key =", without the space a value follows.
    bool list = false;
};

// A choice among named values ("absent", "value", "failing").
template <typename T>
struct Choice {
    // Must be lower case, because Named lowers the file's value before it compares.
    const char* name;
    T value;
};

// Makes a field whose value is one of a few names. Both lambdas hold their own copy of the choices
// and a pointer to the member, so they work on whichever Profile they are given and don't depend
// on the caller's array.
template <typename T, size_t N>
Field Named(const char* section, const char* key, T Profile::*member, const Choice<T> (&choices)[N],
            const char* expected) {
    std::vector<Choice<T>> list(choices, choices + N);
    return {section, key,
            [member, list](const std::string& v, Profile* p) {
                for (const Choice<T>& c : list)
                    if (Lower(v) == c.name) {
                        p->*member = c.value;
                        return true;
                    }
                return false;
            },
            [member, list](const Profile& p) {
                for (const Choice<T>& c : list)
                    if (p.*member == c.value) return std::string(c.name);
                // A value without a name in the list is written as the first choice, so the text
                // can still be read back.
                return std::string(list.front().name);
            },
            expected};
}

// Takes 0 to 4294967295 in decimal, hex or octal. hex affects only how the value is written, not
// what is accepted.
Field Dword(const char* section, const char* key, DWORD Profile::*member, bool hex = false) {
    return {section, key,
            [member](const std::string& v, Profile* p) {
                long long n;
                // The check is made in 64 bits before the cast, so -1 and 0x100000000 are refused
                // instead of wrapping to a valid DWORD.
                if (!ParseInteger(v, 0, 0xFFFFFFFFll, &n)) return false;
                p->*member = static_cast<DWORD>(n);
                return true;
            },
            [member, hex](const Profile& p) {
                return hex ? Hex(p.*member) : std::to_string(p.*member);
            },
            "a number"};
}

// A signed setting. The range is that of the value, not of its bits: 0x80000000 is 2147483648,
// above INT32_MAX, and is refused; the same bits must be written as -2147483648.
Field Integer(const char* section, const char* key, int Profile::*member) {
    return {section, key,
            [member](const std::string& v, Profile* p) {
                long long n;
                if (!ParseInteger(v, INT32_MIN, INT32_MAX, &n)) return false;
                p->*member = static_cast<int>(n);
                return true;
            },
            [member](const Profile& p) { return std::to_string(p.*member); }, "a number"};
}

// Reads every spelling ParseBool knows but writes only yes or no, so "on" comes back as "yes"
// after a save.
Field Boolean(const char* section, const char* key, bool Profile::*member) {
    return {section, key,
            [member](const std::string& v, Profile* p) { return ParseBool(v, &(p->*member)); },
            [member](const Profile& p) { return std::string(YesNo(p.*member)); }, "yes or no"};
}

// The fields in the order they are written, each section's together.
const std::vector<Field>& Fields() {
    static const Choice<Dio1State> kDio1[] = {{"absent", Dio1State::Absent},
                                              {"value", Dio1State::Value},
                                              {"failing", Dio1State::Failing}};
    static const Choice<ClockMode> kClock[] = {{"virtual", ClockMode::Virtual},
                                               {"real", ClockMode::Real}};
    // Built on the first call and not changed after, so LoadProfile can keep a pointer to an
    // entry. The order of the sections in the text comes from kSections; this list sets the order
    // of the keys inside each one.
    static const std::vector<Field> kFields = {
        Boolean("version", "fails", &Profile::versionFails),
        Dword("version", "major", &Profile::osMajor),
        Dword("version", "minor", &Profile::osMinor),
        Dword("version", "build", &Profile::osBuild),
        {"program", "path",
         [](const std::string& v, Profile* p) {
             // No check is made on the path, so this key has no bad value.
             p->programPath = ToUtf16(v);
             return true;
         },
         [](const Profile& p) { return ToUtf8(p.programPath); }, "a device path"},
        {"text", "ansi_code_page",
         [](const std::string& v, Profile* p) {
             long long n;
             if (!ParseInteger(v, 0, 65535, &n)) return false;
             p->ansiCodePage = static_cast<UINT>(n);
             return true;
         },
         [](const Profile& p) { return std::to_string(p.ansiCodePage); }, "a code page number"},
        Named("dio1", "state", &Profile::dio1, kDio1, "absent, value or failing"),
        Dword("dio1", "value", &Profile::dio1Value, true),
        Boolean("tray", "running", &Profile::trayRunning),
        Integer("tray", "ignore_close", &Profile::trayIgnoreClose),
        Boolean("console", "echo", &Profile::consoleEcho),
        Named("clock", "mode", &Profile::clock, kClock, "virtual or real"),
        Integer("engine", "open_result", &Profile::engineOpenResult),
        Boolean("engine", "record_unfilled", &Profile::engineRecordUnfilled),
        Boolean("engine", "journal", &Profile::journal),
        {"loader", "folders",
         [](const std::string& v, Profile* p) {
             // Cleared first, so the line replaces the list instead of adding to it: "folders ="
             // empties it, and a second folders line in the same file wins over the first.
             p->loaderFolders.clear();
             for (const std::string& item : SplitList(v)) p->loaderFolders.push_back(ToUtf16(item));
             return true;
         },
         [](const Profile& p) {
             std::vector<std::string> folders;
             for (const std::u16string& f : p.loaderFolders) folders.push_back(ToUtf8(f));
             return JoinList(folders);
         },
         "folders separated by |", true},
        {"loader", "hidden_exports",
         [](const std::string& v, Profile* p) {
             p->hiddenExports = SplitList(v);
             return true;
         },
         [](const Profile& p) { return JoinList(p.hiddenExports); },
         "file!export entries separated by |", true},
        {"trace", "relay",
         [](const std::string& v, Profile* p) {
             // "all" is tried first because ParseBool doesn't know it. What is left goes by the
             // yes and no spellings, so "1" and "on" also mean RelayMode::Modules.
             std::string s = Lower(v);
             bool on = false;
             if (s == "all")
                 p->relay = RelayMode::All;
             else if (ParseBool(s, &on))
                 p->relay = on ? RelayMode::Modules : RelayMode::Off;
             else
                 return false;
             return true;
         },
         [](const Profile& p) {
             return std::string(p.relay == RelayMode::Off       ? "no"
                                : p.relay == RelayMode::Modules ? "yes"
                                                                : "all");
         },
         "yes, no or all"},
        Dword("logs", "cap", &Profile::logCap),
        Dword("logs", "kept", &Profile::logKept),
    };
    return kFields;
}

}  // namespace

// Reads into a local Profile and copies it out only after the last line, so a refused file leaves
// *profile unchanged. A key that stands twice takes its later value. error may be null.
bool LoadProfile(const std::string& path, Profile* profile, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot read the profile";
        return false;
    }
    const std::vector<Field>& fields = Fields();
    // Starts from Profile's own defaults, not from what *profile holds: a key the file leaves out
    // gets its default.
    Profile result;
    std::string section;
    std::string line;
    int number = 0;
    // Answers false so that a caller can return it directly. number is captured by reference, so
    // the message names the line being read, as in "profile.ini:12: ...".
    auto fail = [&](const std::string& message) {
        if (error) *error = path + ":" + std::to_string(number) + ": " + message;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // A UTF-8 byte-order mark can stand only at the very start. Left in, it would hide the ';'
        // or '[' that the first line begins with.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        std::string text = Trim(line);
        // Comments take a whole line. In "mode = real ; note" the value is "real ; note", which is
        // refused.
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        if (text[0] == '[') {
            // This also catches a lone "[", whose last character is '[' itself. Past this point
            // the text has at least two characters, so size() - 2 below can't wrap.
            if (text.back() != ']') return fail("a section line must end in ']'");
            section = Lower(Trim(text.substr(1, text.size() - 2)));
            bool known = false;
            for (const Field& f : fields) known = known || section == f.section;
            if (!known) return fail("unknown section [" + section + "]");
            continue;
        }
        // Splits at the first '='; later ones belong to the value, so "path = \a=b" gives the
        // value "\a=b".
        size_t eq = text.find('=');
        if (eq == std::string::npos) return fail("expected 'key = value'");
        std::string key = Lower(Trim(text.substr(0, eq)));
        std::string value = Trim(text.substr(eq + 1));
        // section is empty only until the first header, since a header must name a known section
        // to get past the check above.
        if (section.empty()) return fail("key '" + key + "' stands before any section");
        const Field* field = nullptr;
        for (const Field& f : fields)
            if (section == f.section && key == f.key) field = &f;
        if (!field) return fail("unknown key '" + key + "' in [" + section + "]");
        if (!field->parse(value, &result))
            return fail("bad value '" + value + "' for " + key + " (expected " + field->expected +
                        ")");
    }
    *profile = result;
    return true;
}

namespace detail {

// Writes each key in the table, including those at their defaults, so a reader sees all there is
// to set.
std::string ProfileText(const Profile& p) {
    std::string text =
        "; Terminal profile. Edit freely: unknown keys and bad values are refused.\n";
    for (const Section& section : kSections) {
        text += std::string("\n") + section.comment + "[" + section.name + "]\n";
        for (const Field& field : Fields()) {
            // Compares the text: the two names are separate literals, and == would compare their
            // addresses.
            if (std::strcmp(field.section, section.name) != 0) continue;
            const std::string value = field.format(p);
            // An empty list gives "folders =", while an empty value that is no list gives "path =
            // " with the blank. LoadProfile trims both to an empty value.
            text += std::string(field.key) +
                    (field.list && value.empty() ? " =\n" : " = " + value + "\n");
        }
    }
    return text;
}

}  // namespace detail

// WriteImageFileAt answers 0 for success, which becomes true here; CreateTerminal stops on false
// before it touches the hive or the logs.
bool SaveProfile(const std::string& path, const Profile& profile) {
    return detail::WriteImageFileAt(path, detail::ProfileText(profile)) == 0;
}

}  // namespace vxsim
