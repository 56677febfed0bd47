// registry.reg read for display, the notes on the entries the library uses,
// and the scan-key marks.
#include "panel_registry.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "panel_text.h"
#include "platform/control.h"

namespace vxterm::panel {
namespace {

// Turns the text of a registry export into a tree of keys and values, and the tree into JSON with
// a note beside the entries it knows. ReadRegistryText goes through the text once, picks the
// current key from each section header and hands the other lines to ParseValue. Find, Value,
// MarkedScanKeys and RegistryJson then only read the finished tree. Key paths are relative to the
// root, so the literals compared with them do not start with HKEY_LOCAL_MACHINE. The tree owns its
// keys, and the pointers that Find and Value give point into it.
constexpr const char* kRootName = "HKEY_LOCAL_MACHINE";

// Compares byte by byte. The casts to unsigned char matter because tolower is undefined for
// negative values, which bytes of UTF-8 text can be where char is signed.
bool SameFolded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A quoted string at s[*pos]; \\ and \" are its only escapes.
bool ReadQuoted(const std::string& s, size_t* pos, std::string* out) {
    if (*pos >= s.size() || s[*pos] != '"') return false;
    for (size_t i = *pos + 1; i < s.size(); ++i) {
        // The backslash is dropped and the character after it taken as it is, so an escaped quote
        // does not end the string.
        if (s[i] == '\\' && i + 1 < s.size()) {
            *out += s[++i];
        } else if (s[i] == '"') {
            *pos = i + 1;
            return true;
        } else {
            *out += s[i];
        }
    }
    // No closing quote: *pos has not moved, but *out already holds the characters read, so a
    // caller must discard it.
    return false;
}

// Takes up to two hex digits at a time and skips whatever lies between them: "01,a,ff" gives 01 0A
// FF, and "0102" gives 01 02.
std::vector<unsigned char> HexBytes(const std::string& s) {
    std::vector<unsigned char> bytes;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && !std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
        size_t j = i;
        while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j])) && j - i < 2) ++j;
        if (j > i) bytes.push_back(static_cast<unsigned char>(std::strtoul(s.substr(i, j - i).c_str(), nullptr, 16)));
        i = j;
    }
    return bytes;
}

// Needs a line that is not empty, since line[0] is read at once. On false the value may be partly
// filled and must not be kept.
bool ParseValue(const std::string& line, RegistryValue* value) {
    size_t pos = 0;
    // The name stays empty for a key's default value, and parsing goes on right after the '@'.
    if (line[0] == '@') {
        pos = 1;
    } else if (!ReadQuoted(line, &pos, &value->name)) {
        return false;
    }
    // A hand-edited hive may have blanks around the '='.
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') return false;
    size_t begin = pos + 1;
    while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    const std::string data = line.substr(begin);
    if (!data.empty() && data[0] == '"') {
        size_t p = 0;
        value->kind = "string";
        return ReadQuoted(data, &p, &value->text);
    }
    if (data.compare(0, 6, "dword:") == 0) {
        value->kind = "dword";
        // The digits are hexadecimal without a prefix: "dword:0000002a" gives 42, shown as
        // "0x0000002A".
        value->dword = static_cast<uint32_t>(std::strtoul(data.c_str() + 6, nullptr, 16));
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", value->dword);
        value->text = buf;
        return true;
    }
    if (data.compare(0, 3, "hex") != 0) return false;
    const size_t colon = data.find(':');
    if (colon == std::string::npos) return false;
    // Plain "hex:" has no type in brackets and counts as type 3; a type that is given is read as
    // hexadecimal.
    unsigned type = 3;
    if (data.compare(0, 4, "hex(") == 0) type = unsigned(std::strtoul(data.c_str() + 4, nullptr, 16));
    const std::vector<unsigned char> bytes = HexBytes(data.substr(colon + 1));
    // An odd number of bytes cannot be UTF-16, so such data falls through to the plain byte
    // listing below.
    if ((type == 1 || type == 2) && bytes.size() % 2 == 0) {
        // A string kept byte for byte (padding after its terminator): shown up to the terminator.
        std::u16string wide;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // The low byte comes first: 41 00 becomes 0x0041, "A".
            const char16_t c = char16_t(bytes[i] | bytes[i + 1] << 8);
            if (c == 0) break;
            wide += c;
        }
        value->kind = "string";
        value->text = vxsim::ToUtf8(wide);
        return true;
    }
    value->kind = "hex(" + std::to_string(type) + ")";
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        value->text += (i ? " " : "") + std::string(buf);
    }
    return true;
}

// A hot-key sub-key name read as the library reads it: an optional 0x, then
// hex digits up to the first other character; false when there is none.
bool KeyCodeOfName(const std::string& name, unsigned* code) {
    // The prefix is skipped only if something follows it. "0xD0" and "D0" both give 208, while
    // "0x" alone has no digits left and is refused.
    size_t i = name.size() > 1 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X') ? 2 : 0;
    unsigned long long v = 0;
    size_t digits = 0;
    for (; i < name.size() && std::isxdigit(static_cast<unsigned char>(name[i])); ++i, ++digits) {
        v = v * 16 + unsigned(std::isdigit(static_cast<unsigned char>(name[i])) ? name[i] - '0'
                                                                               : std::tolower(name[i]) - 'a' + 10);
        // Checked after each digit, so v is at most 32 bits wide before the next multiplication
        // and cannot overflow its 64.
        if (v > 0xFFFFFFFFull) return false;
    }
    *code = unsigned(v);
    return digits > 0;
}

// Both values must be there with the right kind. Their names match in any case, but the text
// "SCAN" must match exactly.
bool IsScanMark(const RegistryKey& key) {
    const RegistryValue* flag = key.Value("Flag");
    const RegistryValue* action = key.Value("Action");
    return flag && flag->kind == "dword" && flag->dword == 2 && action && action->kind == "string" &&
           action->text == "SCAN";
}

std::string KeyNote(const std::string& path, const RegistryKey& key) {
    if (SameFolded(path, "Quazenport\\HotKey"))
        return "key assignments, one sub-key per key code; the library marks its scan keys here";
    // 18 is the length of the prefix with its closing backslash; the two must change together. A
    // shorter path is compared whole and simply does not match.
    if (SameFolded(path.substr(0, 18), "Quazenport\\HotKey\\")) {
        unsigned code = 0;
        if (!KeyCodeOfName(key.name, &code)) return "not read as a key code: ignored by the library";
        // snprintf cuts the note at 191 characters, so a longer wording needs a larger buffer.
        char buf[192];
        std::snprintf(
            buf, sizeof buf,
            IsScanMark(key)
                ? "scan key 0x%02X: marked; held down, it runs a scan only while it is a "
                  "registered hot key (the library registers its marked keys when they are "
                  "set on an open scanner)"
                : "key 0x%02X: no scan-key mark (the platform's own assignment)",
            code);
        return buf;
    }
    if (SameFolded(path, "Quazenport\\Barcode")) return "the library's engine settings";
    if (SameFolded(path, "VOXA\\QZ_BarcodeAPI")) return "read by the platform's keyboard; key options write it";
    if (SameFolded(path, "Ident")) return "the terminal's identity";
    return "";
}

// The path is that of the key holding the value, as the same value name can mean something else
// under another key.
std::string ValueNote(const std::string& path, const RegistryValue& v) {
    const bool hotKey = SameFolded(path.substr(0, 18), "Quazenport\\HotKey\\");
    if (hotKey && SameFolded(v.name, "Flag")) return "2 (with Action \"SCAN\") marks a scan key";
    if (hotKey && SameFolded(v.name, "Action")) return "\"SCAN\" (with Flag 2) marks a scan key";
    if (SameFolded(path, "VOXA\\QZ_BarcodeAPI") && SameFolded(v.name, "CodePage"))
        return "keyboard code page: a scan key whose key option has bit 0 set writes its code page "
               "here while held and restores the previous value at the release";
    if (SameFolded(path, "Quazenport\\Barcode") && SameFolded(v.name, "BarcodePath"))
        return "the folder the engine library was loaded from";
    if (SameFolded(path, "Quazenport\\Barcode") && SameFolded(v.name, "UseLocalSetting"))
        return "0 after the library freed its engine library";
    if (SameFolded(path, "Ident") && SameFolded(v.name, "OrigName")) return "names the terminal model";
    if (SameFolded(v.name, "Folder")) return "the storage folder the platform's files lie in";
    return "";
}

void KeyJson(const RegistryKey& key, const std::string& path, std::string* out) {
    *out += "{\"name\":" + JsonString(key.name) + ",\"path\":" + JsonString(path) +
            ",\"note\":" + JsonString(KeyNote(path, key)) + ",\"values\":[";
    for (size_t i = 0; i < key.values.size(); ++i) {
        const RegistryValue& v = key.values[i];
        *out += std::string(i ? "," : "") + "{\"name\":" + JsonString(v.name) + ",\"kind\":" + JsonString(v.kind) +
                ",\"text\":" + JsonString(v.text) + ",\"note\":" + JsonString(ValueNote(path, v)) + "}";
    }
    *out += "],\"keys\":[";
    for (size_t i = 0; i < key.subkeys.size(); ++i) {
        const RegistryKey& sub = *key.subkeys[i];
        if (i) *out += ",";
        // The root's path is empty, so its children get no leading backslash: "Quazenport", then
        // "Quazenport\Barcode". The comparisons in KeyNote and ValueNote depend on this form.
        KeyJson(sub, path.empty() ? sub.name : path + "\\" + sub.name, out);
    }
    *out += "]}";
}

}  // namespace

// An empty path answers this key itself, and a part that is not found ends the walk with null.
// Empty parts are skipped, so a doubled or trailing backslash makes no difference.
const RegistryKey* RegistryKey::Find(const std::string& path) const {
    const RegistryKey* key = this;
    size_t i = 0;
    while (key && i < path.size()) {
        size_t end = path.find('\\', i);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty()) continue;
        const RegistryKey* next = nullptr;
        for (const auto& sub : key->subkeys)
            if (SameFolded(sub->name, part)) next = sub.get();
        key = next;
    }
    return key;
}

// The pointer goes into the values vector, so adding a value to the key may invalidate it. An
// empty name finds the default value.
const RegistryValue* RegistryKey::Value(const std::string& name) const {
    for (const RegistryValue& v : values)
        if (SameFolded(v.name, name)) return &v;
    return nullptr;
}

std::unique_ptr<RegistryKey> ReadRegistryText(const std::string& text) {
    auto root = std::make_unique<RegistryKey>();
    root->name = kRootName;
    RegistryKey* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // A value may continue on the next lines after a trailing backslash.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Only a line with '=' is joined, which leaves other lines ending in a backslash alone.
        // "hex:01,\" followed by "  02" becomes "hex:01,02".
        while (!line.empty() && line.back() == '\\' && line.find('=') != std::string::npos && pos < text.size()) {
            line.pop_back();
            end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string next = text.substr(pos, end - pos);
            pos = end + 1;
            const size_t first = next.find_first_not_of(" \t");
            line += first == std::string::npos ? "" : next.substr(first);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        }
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Cleared first, so that values below a header of another root are dropped and do not
            // land in the previous key.
            current = nullptr;
            // The last bracket closes the header, so a key name may contain ']' itself. Without
            // any bracket the rest of the line is the path.
            const size_t close = line.rfind(']');
            const std::string path = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            const size_t slash = path.find('\\');
            if (!SameFolded(path.substr(0, slash), kRootName)) continue;
            current = root.get();
            // A header that names only the root skips the loop, and its values go to the root key.
            size_t i = slash == std::string::npos ? path.size() : slash + 1;
            while (i < path.size()) {
                size_t e = path.find('\\', i);
                if (e == std::string::npos) e = path.size();
                const std::string part = path.substr(i, e - i);
                i = e + 1;
                if (part.empty()) continue;
                RegistryKey* next = nullptr;
                for (auto& sub : current->subkeys)
                    if (SameFolded(sub->name, part)) next = sub.get();
                // A key already there is reused, so repeated sections and names differing only in
                // case merge into one. Parents without a section of their own are created on the
                // way.
                if (!next) {
                    current->subkeys.push_back(std::make_unique<RegistryKey>());
                    // The pointer stays good when the vector grows later, because the vector holds
                    // owning pointers and the keys themselves do not move.
                    next = current->subkeys.back().get();
                    next->name = part;
                }
                current = next;
            }
            continue;
        }
        RegistryValue value;
        if (current && ParseValue(line, &value)) current->values.push_back(value);
    }
    return root;
}

// Looks only at the direct sub-keys. Codes are not made unique: sub-keys "D0" and "0xD0", both
// marked, give 208 twice.
std::vector<unsigned> MarkedScanKeys(const RegistryKey& root) {
    std::vector<unsigned> codes;
    if (const RegistryKey* hotKeys = root.Find("Quazenport\\HotKey"))
        for (const auto& sub : hotKeys->subkeys) {
            unsigned code = 0;
            if (KeyCodeOfName(sub->name, &code) && IsScanMark(*sub)) codes.push_back(code);
        }
    return codes;
}

std::string RegistryJson(const RegistryKey& root) {
    std::string out;
    KeyJson(root, "", &out);
    return out;
}

}  // namespace vxterm::panel
