// Merging a registry export (.reg) into the hive: both forms regedit writes,
// "Windows Registry Editor Version 5.00" (UTF-16LE with a byte-order mark)
// and REGEDIT4 (8-bit), with key and value deletions. The whole file is
// checked and applied to a copy first, so a file with a bad line changes
// nothing.
#include "reg_import.h"

#include <cstring>

#include "hive_file.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace vxsim::detail {
namespace {

// Both headers are compared with the whole trimmed line, case included.
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";

// Where the file's 8-bit text came from decides what its hex(2) and hex(7)
// bytes are: regedit writes them in the file's own encoding (UTF-16 in the
// 5.00 form, the code page in REGEDIT4), the image writes UTF-16 bytes.
enum class Source { Utf16, Utf8, CodePage };

// Tests by converting and drops the result.
bool ValidUtf8(std::string_view text) {
    std::u16string wide;
    return RegUtf8ToUtf16(text, &wide);
}

// The file's text as UTF-8, and where it came from.
bool Decode(std::string_view bytes, std::string* text, Source* source, std::string* error) {
    // The casts matter: where char is signed, the byte 0xFF reads as -1 and would never equal
    // 0xFF.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        if (bytes.size() % 2 != 0) {
            *error = "the UTF-16 text has an odd number of bytes";
            return false;
        }
        std::u16string wide((bytes.size() - 2) / 2, u'\0');
        // Low byte first: 41 00 becomes 0x0041. With 6 bytes there are (6 - 2) / 2 = 2 units, and
        // the last index read is 3 + 2 = 5, which the even size makes valid.
        for (size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                            static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
        if (!RegUtf16ToUtf8(wide, text)) {
            *error = "the UTF-16 text holds an unpaired surrogate";
            return false;
        }
        *source = Source::Utf16;
        return true;
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        *error = "big-endian UTF-16 is not a form regedit writes";
        return false;
    }
    // The mark has to go, or the header line would not match.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.remove_prefix(3);
    // ASCII is valid UTF-8, so a REGEDIT4 file without other characters counts as Utf8, not
    // CodePage. That is why WidenText can't tell from the source alone how the bytes of a Utf8
    // file are encoded.
    if (ValidUtf8(bytes)) {
        text->assign(bytes);
        *source = Source::Utf8;
        return true;
    }
    // Neither UTF-16 nor UTF-8: a device's REGEDIT4 export in its code page.
    if (bytes.size() > 0x7FFFFFFF) {
        *error = "the file is too large";
        return false;
    }
    // The first call has no buffer and answers the number of UTF-16 units; the second must fill
    // exactly that many. Lengths are passed as int, hence the size limit above.
    const int n =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string wide(static_cast<size_t>(n), u'\0');
    if (n <= 0 ||
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                            reinterpret_cast<LPWSTR>(&wide[0]), n) != n ||
        !RegUtf16ToUtf8(wide, text)) {
        *error = "the text is neither UTF-16, UTF-8 nor in the terminal's code page";
        return false;
    }
    *source = Source::CodePage;
    return true;
}

// A test of shape only: an even size that ends in a 16-bit zero. 61 00 00 00 passes; 61 00 does
// not, as its last unit is 0x0061.
bool LooksUtf16(const ValueBytes& data) {
    return data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 1] == 0 &&
           data[data.size() - 2] == 0;
}

// hex(2) and hex(7) of a REGEDIT4 file hold 8-bit text in the file's
// encoding; the image's own registry.reg (valid UTF-8) holds them as UTF-16
// bytes, which are kept as they are.
bool WidenText(Source source, RegValue* value, std::string* why) {
    // Other types are not text to widen, and a UTF-16 file already holds these two as UTF-16
    // bytes.
    if (source == Source::Utf16 || (value->type != REG_EXPAND_SZ && value->type != REG_MULTI_SZ))
        return true;
    if (source == Source::Utf8 && LooksUtf16(value->data)) return true;
    const std::string narrow(value->data.begin(), value->data.end());
    std::u16string wide;
    if (source == Source::Utf8) {
        if (!RegUtf8ToUtf16(narrow, &wide)) {
            *why = "the text bytes are not UTF-8";
            return false;
        }
    } else if (!narrow.empty()) {
        // Reached only with bytes to convert: for a length of 0 MultiByteToWideChar answers 0,
        // which would count as a failure here. Empty data stays empty.
        const int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()),
                                          nullptr, 0);
        wide.assign(static_cast<size_t>(n > 0 ? n : 0), u'\0');
        if (n <= 0 || MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()),
                                          reinterpret_cast<LPWSTR>(&wide[0]), n) != n) {
            *why = "the text bytes are not in the terminal's code page";
            return false;
        }
    }
    // Stores each unit low byte first, so 0x20AC becomes AC 20. Zeros inside the text are kept,
    // and 8-bit 61 00 becomes 61 00 00 00.
    value->data.resize(wide.size() * 2);
    for (size_t i = 0; i < wide.size(); ++i) {
        value->data[2 * i] = static_cast<BYTE>(wide[i] & 0xFF);
        value->data[2 * i + 1] = static_cast<BYTE>(wide[i] >> 8);
    }
    return true;
}

// The root of a key line's path: ours, another (skipped), or unknown.
enum class Root { Ours, Other, Unknown };
// Other and Unknown differ in effect: a known foreign root is passed over with a warning, while a
// name not listed here, such as a misspelt one, fails the import.
Root RootOf(std::string_view name) {
    if (SameRegName(name, "HKEY_LOCAL_MACHINE") || SameRegName(name, "HKLM")) return Root::Ours;
    for (std::string_view other :
         {"HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS", "HKEY_CURRENT_CONFIG",
          "HKEY_PERFORMANCE_DATA", "HKEY_DYN_DATA", "HKCU", "HKCR", "HKU", "HKCC"})
        if (SameRegName(name, other)) return Root::Other;
    return Root::Unknown;
}

// Copies by writing the hive as text and parsing it again. The parse error is dropped, since the
// text comes straight from WriteHive.
void CopyHive(const Hive& from, Hive* to) {
    std::string ignored;
    ParseHive(WriteHive(from), to, &ignored);
}

}  // namespace

// Runs through the text once, with the last key line setting what the value lines after it act on.
// Edits are made in file order, so a later line wins over an earlier one.
bool MergeRegFile(std::string_view bytes, const Hive& base, Hive* merged,
                  std::vector<std::string>* warnings, std::string* error) {
    std::string text;
    Source source;
    int number = 0;
    auto fail = [&](const std::string& message) {
        *error = number > 0 ? "line " + std::to_string(number) + ": " + message : message;
        return false;
    };
    if (!Decode(bytes, &text, &source, error)) return false;

    Hive work;
    CopyHive(base, &work);
    // The key that value lines go to; null before the first key line, under a skipped root and
    // after a deletion.
    RegKey* key = nullptr;
    bool skipping = false, deleted = false, header = false;
    std::vector<std::string> skipped;
    std::u16string wide;
    // joined holds a value put together from several lines. line may be a view into it, so it has
    // to outlive the loop's body.
    std::string joined, utf8;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line = TrimRegLine(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        const int first = ++number;
        // A value's data may go on over lines that end in a backslash.
        while (!line.empty() && line.back() == '\\' && line[0] != '[' && pos < text.size()) {
            end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            if (line.data() != joined.data()) joined.assign(line);
            joined.pop_back();
            joined += TrimRegLine(std::string_view(text).substr(pos, end - pos));
            // Appending may have moved the buffer, so the view is taken afresh.
            line = joined;
            pos = end + 1;
            ++number;
        }
        const int last = number;
        number = first;
        if (line.empty() || line[0] == ';') {
            number = last;
            continue;
        }
        if (!header) {
            if (line == kHeader5) {
                header = true;
            } else if (line == kHeader4) {
                // Only this pairing is refused: an 8-bit file may carry either header.
                if (source == Source::Utf16)
                    return fail(
                        "a UTF-16 file is the \"Windows Registry Editor Version 5.00\" form");
                header = true;
            } else {
                return fail("expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\"");
            }
            number = last;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']') return fail("a key line must end in ']'");
            std::string_view path = line.substr(1, line.size() - 2);
            const bool remove = !path.empty() && path[0] == '-';
            if (remove) path.remove_prefix(1);
            const std::string_view rootName = path.substr(0, path.find('\\'));
            switch (RootOf(rootName)) {
                case Root::Unknown:
                    return fail("unknown root key '" + std::string(rootName) + "'");
                case Root::Other:
                    // Stays set until a key line of our root, so the values below a foreign key
                    // are passed over.
                    skipping = true;
                    key = nullptr;
                    skipped.emplace_back(path);
                    number = last;
                    continue;
                case Root::Ours:
                    break;
            }
            skipping = false;
            // wide keeps the leading backslash: HKLM\Software gives "\Software", and the root
            // alone gives an empty path.
            if (!RegUtf8ToUtf16(path.substr(rootName.size()), &wide))
                return fail("the key name is not valid text");
            // All parts are checked before anything is created or removed. any stays false when
            // the path names nothing below the root.
            bool any = false;
            for (std::u16string_view part : SplitKeyPath(wide)) {
                if (!StorableName(part)) return fail("a key name holds a control character");
                any = true;
            }
            if (remove) {
                if (!any) return fail("HKEY_LOCAL_MACHINE itself cannot be deleted");
                // Deleting a key that isn't there is no error.
                if (RegKey* gone = work.FindPath(wide)) gone->parent->RemoveSubkey(gone);
                // The old key may have been the removed one or have stood below it, so the pointer
                // must not be kept.
                key = nullptr;
                deleted = true;
            } else {
                key = work.CreatePath(wide);
                deleted = false;
            }
            number = last;
            continue;
        }
        if (line[0] != '@' && line[0] != '"')
            return fail("expected a key in [brackets] or a value \"name\"=data");
        // Comes after the check of the first character, so even under a skipped root a line has to
        // look like a value.
        if (skipping) {
            number = last;
            continue;
        }
        if (!key)
            return fail(deleted ? "a value stands under a key the file deletes"
                                : "a value stands before any key");
        // Stays empty for @, the key's default value; a quoted empty name is refused below so that
        // it has one spelling.
        std::u16string name;
        size_t at = 0;
        if (line[0] == '@') {
            at = 1;
        } else {
            std::string why;
            if (!ReadRegQuoted(line, &at, &utf8, &why)) return fail(why);
            if (!RegUtf8ToUtf16(utf8, &name)) return fail("the value name is not valid text");
            if (name.empty()) return fail("an empty value name is written @");
            if (!StorableName(name)) return fail("a value name holds a control character");
        }
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at >= line.size() || line[at] != '=') return fail("expected '=' after the value name");
        const std::string_view data = TrimRegLine(line.substr(at + 1));
        // Only a bare dash deletes. The string "-" still has its quotes here and is parsed as
        // data.
        if (data == "-") {
            key->DeleteValue(name);
        } else {
            RegValue value;
            std::string why;
            // WidenText must run before SetValue, so that the hive gets these strings as UTF-16
            // whatever the file's encoding.
            if (!ParseRegValueData(data, &value, &why) || !WidenText(source, &value, &why))
                return fail(why);
            key->SetValue(name, value.type, std::move(value.data));
        }
        number = last;
    }
    // What follows concerns the whole file, and 0 keeps the line number out of the message.
    number = 0;
    if (!header)
        return fail(
            "the file is empty: expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\"");
    // Warnings are added only once the file is accepted, so a failed import reports its error
    // alone.
    for (const std::string& path : skipped)
        warnings->push_back("skipped [" + path + "]: only HKEY_LOCAL_MACHINE is imported");
    *merged = std::move(work);
    return true;
}

}  // namespace vxsim::detail
