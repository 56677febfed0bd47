// The terminal image's profile.ini: an INI-style text a person can read and
// edit. Unknown keys and bad values are refused with the line they stand on.
#include <cstdio>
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

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    return text;
}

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

bool ParseInteger(const std::string& text, long long min, long long max, long long* out) {
    if (text.empty()) return false;
    size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 0);
    } catch (...) {
        return false;
    }
    if (used != text.size() || value < min || value > max) return false;
    *out = value;
    return true;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    if (Trim(text).empty()) return items;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, kListSeparator)) items.push_back(Trim(item));
    return items;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// One entry of the profile: its section and key, and how it is read.
struct Field {
    const char* section;
    const char* key;
    // Stores the value; false when it is not a valid value for the key.
    std::function<bool(const std::string&, Profile*)> parse;
    const char* expected;  // what a valid value looks like, for the message
};

std::vector<Field> Fields() {
    auto dword = [](DWORD Profile::*member) {
        return [member](const std::string& v, Profile* p) {
            long long n;
            if (!ParseInteger(v, 0, 0xFFFFFFFFll, &n)) return false;
            p->*member = static_cast<DWORD>(n);
            return true;
        };
    };
    auto integer = [](int Profile::*member) {
        return [member](const std::string& v, Profile* p) {
            long long n;
            if (!ParseInteger(v, INT32_MIN, INT32_MAX, &n)) return false;
            p->*member = static_cast<int>(n);
            return true;
        };
    };
    auto boolean = [](bool Profile::*member) {
        return [member](const std::string& v, Profile* p) { return ParseBool(v, &(p->*member)); };
    };
    return {
        {"version", "fails", boolean(&Profile::versionFails), "yes or no"},
        {"version", "major", dword(&Profile::osMajor), "a number"},
        {"version", "minor", dword(&Profile::osMinor), "a number"},
        {"version", "build", dword(&Profile::osBuild), "a number"},
        {"program", "path",
         [](const std::string& v, Profile* p) {
             p->programPath = ToUtf16(v);
             return true;
         },
         "a device path"},
        {"text", "ansi_code_page",
         [](const std::string& v, Profile* p) {
             long long n;
             if (!ParseInteger(v, 0, 65535, &n)) return false;
             p->ansiCodePage = static_cast<UINT>(n);
             return true;
         },
         "a code page number"},
        {"dio1", "state",
         [](const std::string& v, Profile* p) {
             std::string s = Lower(v);
             if (s == "absent")
                 p->dio1 = Dio1State::Absent;
             else if (s == "value")
                 p->dio1 = Dio1State::Value;
             else if (s == "failing")
                 p->dio1 = Dio1State::Failing;
             else
                 return false;
             return true;
         },
         "absent, value or failing"},
        {"dio1", "value", dword(&Profile::dio1Value), "a number"},
        {"tray", "running", boolean(&Profile::trayRunning), "yes or no"},
        {"tray", "ignore_close", integer(&Profile::trayIgnoreClose), "a number"},
        {"console", "echo", boolean(&Profile::consoleEcho), "yes or no"},
        {"clock", "mode",
         [](const std::string& v, Profile* p) {
             std::string s = Lower(v);
             if (s == "virtual")
                 p->clock = ClockMode::Virtual;
             else if (s == "real")
                 p->clock = ClockMode::Real;
             else
                 return false;
             return true;
         },
         "virtual or real"},
        {"engine", "open_result", integer(&Profile::engineOpenResult), "a number"},
        {"engine", "record_unfilled", boolean(&Profile::engineRecordUnfilled), "yes or no"},
        {"engine", "journal", boolean(&Profile::journal), "yes or no"},
        {"trace", "relay",
         [](const std::string& v, Profile* p) {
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
         "yes, no or all"},
        {"loader", "folders",
         [](const std::string& v, Profile* p) {
             p->loaderFolders.clear();
             for (const std::string& item : SplitList(v)) p->loaderFolders.push_back(ToUtf16(item));
             return true;
         },
         "folders separated by |"},
        {"loader", "hidden_exports",
         [](const std::string& v, Profile* p) {
             p->hiddenExports = SplitList(v);
             return true;
         },
         "file!export entries separated by |"},
    };
}

std::string Hex(DWORD value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", value);
    return buf;
}

std::string JoinList(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) text += std::string(" ") + kListSeparator + " ";
        text += items[i];
    }
    return text;
}

std::string Entry(const char* key, const std::string& value) {
    return std::string(key) + (value.empty() ? " =\n" : " = " + value + "\n");
}

}  // namespace

bool LoadProfile(const std::string& path, Profile* profile, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot read the profile";
        return false;
    }
    const std::vector<Field> fields = Fields();
    Profile result;
    std::string section;
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& message) {
        if (error) *error = path + ":" + std::to_string(number) + ": " + message;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        std::string text = Trim(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        if (text[0] == '[') {
            if (text.back() != ']') return fail("a section line must end in ']'");
            section = Lower(Trim(text.substr(1, text.size() - 2)));
            bool known = false;
            for (const Field& f : fields) known = known || section == f.section;
            if (!known) return fail("unknown section [" + section + "]");
            continue;
        }
        size_t eq = text.find('=');
        if (eq == std::string::npos) return fail("expected 'key = value'");
        std::string key = Lower(Trim(text.substr(0, eq)));
        std::string value = Trim(text.substr(eq + 1));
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

bool SaveProfile(const std::string& path, const Profile& p) {
    const char* dio1 = p.dio1 == Dio1State::Absent  ? "absent"
                       : p.dio1 == Dio1State::Value ? "value"
                                                    : "failing";
    std::vector<std::string> folders;
    for (const std::u16string& f : p.loaderFolders) folders.push_back(ToUtf8(f));
    std::ostringstream out;
    out << "; Terminal profile. Edit freely: unknown keys and bad values are refused.\n"
        << "\n; What GetVersionExW reports, or that it fails.\n[version]\n"
        << "fails = " << YesNo(p.versionFails) << "\n"
        << "major = " << p.osMajor << "\n"
        << "minor = " << p.osMinor << "\n"
        << "build = " << p.osBuild << "\n"
        << "\n; The calling program, as GetModuleFileNameW(NULL) answers it.\n[program]\n"
        << "path = " << ToUtf8(p.programPath) << "\n"
        << "\n[text]\nansi_code_page = " << p.ansiCodePage << "\n"
        << "\n; The DIO1: driver: absent, value (answers its value) or failing.\n[dio1]\n"
        << "state = " << dio1 << "\n"
        << "value = " << Hex(p.dio1Value) << "\n"
        << "\n; The tray program and how many close requests it ignores.\n[tray]\n"
        << "running = " << YesNo(p.trayRunning) << "\n"
        << "ignore_close = " << p.trayIgnoreClose << "\n"
        << "\n; Debug console output echoed to standard error.\n[console]\n"
        << "echo = " << YesNo(p.consoleEcho) << "\n"
        << "\n; virtual (instant pauses) or real.\n[clock]\n"
        << "mode = " << (p.clock == ClockMode::Virtual ? "virtual" : "real") << "\n"
        << "\n; What every engine's Open answers; whether its flag record stays unfilled;\n"
        << "; whether engines journal their calls (logs/journal.log).\n"
        << "[engine]\nopen_result = " << p.engineOpenResult << "\n"
        << "record_unfilled = " << YesNo(p.engineRecordUnfilled) << "\n"
        << "journal = " << YesNo(p.journal) << "\n"
        << "\n; Extra folders for bare library names, after the program's folder and\n"
        << "; \\Windows (@platform: the build's folder, seen read-only in \\Windows), and\n"
        << "; exports hidden from GetProcAddressW (file!export), separated by |.\n[loader]\n"
        << Entry("folders", JoinList(folders))
        << Entry("hidden_exports", JoinList(p.hiddenExports))
        << "\n; The relay trace (logs/relay.log): no, yes (the loaded libraries' calls\n"
        << "; into the platform) or all (the program's too).\n[trace]\nrelay = "
        << (p.relay == RelayMode::Off ? "no" : p.relay == RelayMode::Modules ? "yes" : "all")
        << "\n";
    return detail::WriteFileAtomically(path, out.str());
}

}  // namespace vxsim
