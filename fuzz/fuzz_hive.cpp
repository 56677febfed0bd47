// Fuzzes the platform's registry.reg loader (ParseHive) with any text. A
// rejected text leaves the previous hive intact and says why; an accepted one
// writes back (WriteHive) into text that parses to the same keys and values,
// byte for byte and in the same order. Where the text is plain ASCII, a small
// reading of the format of its own says what the text declares (keys, and
// values with their types and bytes) or that it must be refused, and the
// parsed hive must be exactly that.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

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

// ---- What the text declares, read independently of the parser -------------

struct Value {
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
};
struct Key {
    std::string name;
    std::vector<std::unique_ptr<Key>> subkeys;
    std::vector<Value> values;
};

enum class Meaning { Declares, Refused, Unsure };

bool SameAsciiName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Stripped(const std::string& line) {
    const size_t begin = line.find_first_not_of(" \r");
    if (begin == std::string::npos) return {};
    return line.substr(begin, line.find_last_not_of(" \r") - begin + 1);
}

// A quoted string at line[*at]; only \\ and \" are escapes.
bool Quoted(const std::string& line, size_t* at, std::string* out) {
    out->clear();
    for (size_t i = *at + 1; i < line.size(); ++i) {
        if (line[i] == '"') {
            *at = i + 1;
            return true;
        }
        if (line[i] == '\\') {
            if (i + 1 >= line.size() || (line[i + 1] != '\\' && line[i + 1] != '"')) return false;
            ++i;
        }
        *out += line[i];
    }
    return false;
}

bool AllHex(const std::string& digits, size_t most) {
    if (digits.empty() || digits.size() > most) return false;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// "41,00, 42": bytes of one or two hex digits, separated by commas.
bool ByteList(const std::string& text, std::vector<BYTE>* out) {
    if (Stripped(text).empty()) return true;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        const std::string item = Stripped(text.substr(from, comma - from));
        if (!AllHex(item, 2)) return false;
        out->push_back(static_cast<BYTE>(std::stoul(item, nullptr, 16)));
        if (comma == std::string::npos) return true;
        from = comma + 1;
    }
}

// The data after '=': a quoted string (REG_SZ, UTF-16 with its terminator),
// dword: (REG_DWORD, little-endian), hex: (REG_BINARY) or hex(N): (type N).
bool Data(const std::string& text, Value* value) {
    value->data.clear();
    if (!text.empty() && text[0] == '"') {
        std::string chars;
        size_t at = 0;
        if (!Quoted(text, &at, &chars) || at != text.size()) return false;
        value->type = REG_SZ;
        for (char c : chars) value->data.insert(value->data.end(), {BYTE(c), 0});
        value->data.insert(value->data.end(), {0, 0});
        return true;
    }
    if (text.rfind("dword:", 0) == 0) {
        if (!AllHex(text.substr(6), 8)) return false;
        const unsigned long d = std::stoul(text.substr(6), nullptr, 16);
        value->type = REG_DWORD;
        value->data = {BYTE(d), BYTE(d >> 8), BYTE(d >> 16), BYTE(d >> 24)};
        return true;
    }
    if (text.rfind("hex:", 0) == 0) {
        value->type = REG_BINARY;
        return ByteList(text.substr(4), &value->data);
    }
    if (text.rfind("hex(", 0) == 0) {
        const size_t close = text.find("):");
        if (close == std::string::npos || !AllHex(text.substr(4, close - 4), 8)) return false;
        value->type = static_cast<DWORD>(std::stoul(text.substr(4, close - 4), nullptr, 16));
        return ByteList(text.substr(close + 2), &value->data);
    }
    return false;
}

Key* Child(Key* key, const std::string& name) {
    for (auto& sub : key->subkeys)
        if (SameAsciiName(sub->name, name)) return sub.get();
    key->subkeys.push_back(std::make_unique<Key>());
    key->subkeys.back()->name = name;
    return key->subkeys.back().get();
}

// Reads text of printable ASCII and line ends only; anything else (other
// code units, the loader's UTF-8 checks, blanks other than spaces) is left
// Unsure, and so is a line whose form is in doubt.
Meaning Declared(std::string_view text, Key* root) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) continue;
        if (c < 0x20 || c > 0x7E) return Meaning::Unsure;
    }
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(Stripped(std::string(text.substr(from, end - from))));
        from = end + 1;
    }
    bool header = false;
    Key* key = nullptr;
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string line = lines[n];
        // A value goes on over lines that end in a backslash.
        while (!line.empty() && line.back() == '\\' && line[0] != '[' &&
               line.find('=') != std::string::npos && n + 1 < lines.size()) {
            line.pop_back();
            line += lines[++n];
        }
        if (line.empty() || line[0] == ';') continue;
        if (!header) {
            if (line != "REGEDIT4") return Meaning::Refused;
            header = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']') return Meaning::Unsure;
            const std::string path = line.substr(1, line.size() - 2);
            const size_t slash = path.find('\\');
            if (!SameAsciiName(path.substr(0, slash), "HKEY_LOCAL_MACHINE"))
                return Meaning::Refused;
            key = root;
            for (size_t from = slash; from != std::string::npos && from < path.size();) {
                const size_t next = path.find('\\', from + 1);
                const std::string part = path.substr(from + 1, next - from - 1);
                if (!part.empty()) key = Child(key, part);
                from = next;
            }
            continue;
        }
        if (line[0] != '@' && line[0] != '"') return Meaning::Unsure;
        if (key == nullptr) return Meaning::Refused;
        Value value;
        size_t at = 1;
        if (line[0] == '"' && (at = 0, !Quoted(line, &at, &value.name) || value.name.empty()))
            return Meaning::Unsure;
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size() || line[at] != '=' || !Data(Stripped(line.substr(at + 1)), &value))
            return Meaning::Unsure;
        // A value named again keeps its name and place and takes the new data.
        bool replaced = false;
        for (Value& old : key->values) {
            if (!SameAsciiName(old.name, value.name)) continue;
            old.type = value.type;
            old.data = value.data;
            replaced = true;
        }
        if (!replaced) key->values.push_back(value);
    }
    return Meaning::Declares;
}

bool SameAsDeclared(const Key& want, const RegKey& got, std::string* where) {
    *where = want.name;
    if (vxsim::ToUtf16(want.name) != got.name || want.values.size() != got.values.size() ||
        want.subkeys.size() != got.subkeys.size())
        return false;
    for (size_t i = 0; i < want.values.size(); ++i) {
        const Value& w = want.values[i];
        const auto& g = got.values[i];
        if (vxsim::ToUtf16(w.name) != g.name || w.type != g.type || w.data != g.data) {
            *where = want.name + " value \"" + w.name + "\"";
            return false;
        }
    }
    for (size_t i = 0; i < want.subkeys.size(); ++i)
        if (!SameAsDeclared(*want.subkeys[i], *got.subkeys[i], where)) return false;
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
    Key declared;
    const Meaning meaning = Declared(text, &declared);
    const bool accepted = ParseHive(text, &hive, &error);
    FUZZ_CHECK(meaning != Meaning::Refused || !accepted, "a text the format refuses was loaded");
    FUZZ_CHECK(meaning != Meaning::Declares || accepted, "a well-formed text was refused: %s",
               error.c_str());
    if (meaning == Meaning::Declares) {
        std::string where;
        FUZZ_CHECK(SameAsDeclared(declared, *hive.root, &where),
                   "the hive is not what the text declares, at %s", where.c_str());
    }
    if (!accepted) {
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
