// JSON strings, visible read texts, console colour runs and message boxes
// for the panel (and vxterm watch).
#include "panel_text.h"

#include <cstdio>
#include <vector>

#include "platform/catalogue.h"
#include "platform/control.h"

namespace vxterm::panel {
namespace {

// The length of the UTF-8 sequence at s[i], or 0 when it is not well formed.
size_t Utf8Length(std::string_view s, size_t i) {
    // The lead byte alone gives the length: 0xE2 shifted right by 4 is 0xE, so three bytes. A
    // continuation byte (0x80-0xBF) or a lead of 0xF8 and above matches no class and gives 0.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text counts as malformed. This test also keeps the
    // reads of s[i + k] below within bounds.
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    // 0xC0 and 0xC1 could only start two-byte forms of code points below 0x80, which already have
    // a one-byte form.
    if (n == 2 && c < 0xC2) return 0;  // overlong
    if (n == 3) {
        const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return 0;  // overlong, surrogate
    }
    if (n == 4) {
        const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
        // After 0xF0 a second byte below 0x90 would encode less than U+10000, which is overlong.
        // After 0xF4 a second byte of 0x90 or more would pass U+10FFFF, the last code point, as
        // would any lead above 0xF4.
        if ((c == 0xF0 && c1 < 0x90) || c > 0xF4 || (c == 0xF4 && c1 >= 0x90)) return 0;
    }
    return n;
}

// The order is that of the SGR colour numbers, so code - 30 and code - 90 index it directly: 31
// and 91 both give "red". The names are the ones ColouredRun::colour documents.
const char* const kColours[] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};

// Applies the semicolon-separated codes of one sequence from left to right, so a later code
// overrides an earlier one. "0;1;32" clears the state, then sets bold, then green. Codes with no
// branch here leave the state as it is.
void ApplySgr(std::string_view params, ColouredRun* state) {
    size_t i = 0;
    // The body runs at least once, so that empty parameters (ESC [ m) are read as one code 0, a
    // reset. A trailing semicolon likewise adds an empty code 0, because i may equal params.size()
    // for one more pass.
    do {
        size_t end = params.find(';', i);
        if (end == std::string_view::npos) end = params.size();
        int code = 0;
        // Digits stop being added once code reaches 1000, which keeps it at 9999 or less however
        // many digits arrive, so the int cannot overflow.
        for (size_t k = i; k < end; ++k)
            if (params[k] >= '0' && params[k] <= '9' && code < 1000) code = code * 10 + (params[k] - '0');
        if (code == 0) {
            state->colour.clear();
            state->bold = false;
        } else if (code == 1) {
            state->bold = true;
        } else if (code == 22) {
            state->bold = false;
        } else if (code == 39) {
            state->colour.clear();
        } else if (code >= 30 && code <= 37) {
            state->colour = kColours[code - 30];
        } else if (code >= 90 && code <= 97) {
            state->colour = kColours[code - 90];
        }
        i = end + 1;
    } while (i <= params.size());
}

}  // namespace

// Walks the text one UTF-8 sequence at a time. Characters that JSON requires to be escaped, and a
// few more, are rewritten, and other well-formed sequences are copied whole.
std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = Utf8Length(utf8, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c == '<') {
            out += "\\u003c";  // never "</script>" or "<!--" inside a page
        } else {
            out.append(utf8.substr(i, n));
        }
        i += n;
    }
    return out + "\"";
}

// Works on UTF-16 units and converts to UTF-8 at the end. Valid surrogate pairs pass through
// together, and a unit that needs an escape is spelled out in ASCII.
std::string VisibleText(std::u16string_view text) {
    std::u16string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        // The bounds test comes before text[i + 1] is read, so a high surrogate at the very end is
        // treated as unpaired and escaped below.
        const bool paired = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (paired) {
            shown += c;
            shown += text[++i];
            continue;
        }
        char buf[12] = {};
        if (c == u'\\') {
            // Doubling the backslash keeps a real tab, shown as \t, apart from a backslash
            // followed by "t", shown as \\t.
            std::snprintf(buf, sizeof buf, "\\\\");
        } else if (c == u'\t') {
            std::snprintf(buf, sizeof buf, "\\t");
        } else if (c == u'\r') {
            std::snprintf(buf, sizeof buf, "\\r");
        } else if (c == u'\n') {
            std::snprintf(buf, sizeof buf, "\\n");
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(c));
        } else if ((c >= 0x80 && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF) {
            // C1 controls, a lone surrogate, the invisible byte-order mark
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
        }
        // An empty buf means that no branch above chose an escape. Even U+0000 is not mistaken for
        // that, since it has been written out as \x00.
        if (buf[0])
            for (const char* p = buf; *p; ++p) shown += char16_t(*p);
        else
            shown += c;
    }
    return vxsim::ToUtf8(shown);
}

// Collects plain characters in piece and turns them into a run whenever an escape sequence or the
// end of the text is met. state must not be null: it gives the starting style and is updated in
// place.
std::vector<ColouredRun> ColourRuns(std::string_view text, ColouredRun* state) {
    std::vector<ColouredRun> runs;
    std::string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        // Text whose style did not really change joins the run before it: "ab", a reset and "cd"
        // in the default style give one run "abcd".
        if (!runs.empty() && runs.back().colour == state->colour && runs.back().bold == state->bold)
            runs.back().text += piece;
        else
            runs.push_back({state->colour, state->bold, piece});
        piece.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\x1b') {
            // Line breaks are dropped because the runs describe the inside of a single line.
            if (c != '\r' && c != '\n') piece += c;
            continue;
        }
        // The text so far must be flushed before ApplySgr changes the state, or it would be given
        // the colour that follows it.
        flush();
        if (i + 1 < text.size() && text[i + 1] == '[') {
            // CSI: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, a final byte 0x40-0x7E.
            size_t k = i + 2;
            while (k < text.size() && text[k] >= 0x20 && text[k] <= 0x3F) ++k;
            // Other final bytes, such as K for erasing a line, leave the style alone. For ESC [ 3
            // 1 m starting at index 1, k stops at 5 and the parameters are the two characters from
            // index 3, "31".
            if (k < text.size() && text[k] == 'm') ApplySgr(text.substr(i + 2, k - i - 2), state);
            // i is left on the final byte, and the loop's ++i steps past it. A sequence that the
            // text cuts short swallows the rest and ends the loop.
            i = k < text.size() ? k : text.size() - 1;
        } else {
            // ESC, intermediates 0x20-0x2F, a final byte ("ESC ( B")
            size_t k = i + 1;
            while (k < text.size() && text[k] >= 0x20 && text[k] <= 0x2F) ++k;
            i = k < text.size() ? k : text.size() - 1;
        }
    }
    // Emits the text after the last sequence, or the whole line when it had none.
    flush();
    return runs;
}

std::string MessageBoxShown(const std::string& line) {
    vxsim::MessageBoxEntry box;
    if (!vxsim::ParseMessageBoxEntry(line, &box)) return line;
    char type[16];
    // The type is padded to eight hex digits, so a value of 0x30 shows as 0x00000030. That makes
    // ten characters and a null, which fit the buffer.
    std::snprintf(type, sizeof type, "0x%08X", box.type);
    return "[" + vxsim::ToUtf8(box.caption) + "] " + vxsim::ToUtf8(box.text) + " (" + type + ")";
}

std::string CatalogueJson() {
    using namespace vxsim;
    // Builds a JSON array from a range by calling object for each row. A comma is due once json is
    // longer than its opening bracket, which works because every object adds text.
    auto list = [](const auto& rows, auto&& object) {
        std::string json = "[";
        for (const auto& row : rows) json += (json.size() > 1 ? "," : "") + object(row);
        return json + "]";
    };
    auto number = [](long long n) { return std::to_string(n); };
    // The version is a quoted string: major 6 with minor 10 gives "6.10", which as a JSON number
    // would turn into 6.1.
    const std::string releases = list(kReleases, [&](const Release& r) {
        return "{\"code\":" + number(r.code) + ",\"option\":" + JsonString(r.optionName) +
               ",\"name\":" + JsonString(r.reportName) + ",\"version\":\"" + number(r.major) + "." +
               number(r.minor) + "\"}";
    });
    const std::string engines = list(kEngineTypes, [&](const EngineType& e) {
        // The list mixes three kinds of value: the string "any", null for not supported, and a
        // plain number. Its closing bracket is written further down, just before settingsFiles.
        std::string minimum = "[";
        for (int v : e.minimumVersion)
            minimum +=
                std::string(minimum.size() > 1 ? "," : "") + (v == kAnyVersion     ? "\"any\""
                                                              : v == kNotSupported ? "null"
                                                                                   : number(v));
        // Unused slots of settingsFiles are null pointers. They are filtered out first, since
        // JsonString needs a real string.
        std::vector<const char*> files;
        for (const char* f : e.settingsFiles)
            if (f) files.push_back(f);
        return "{\"code\":" + number(e.code) + ",\"moduleName\":" + JsonString(e.moduleName) +
               ",\"reportName\":" + JsonString(e.reportName) +
               ",\"option\":" + JsonString(e.optionName) +
               ",\"library\":" + JsonString(e.libraryFile) + ",\"family\":" +
               JsonString(e.family == EngineFamily::Scanner ? "scanner" : "imager") +
               ",\"minimumVersion\":" + minimum +
               "],\"settingsFiles\":" + list(files, [](const char* f) { return JsonString(f); }) +
               "}";
    });
    const std::string models = list(kTerminalModels, [&](const TerminalModel& m) {
        // The keys its record assigns, on each release where it assigns any.
        std::string scanKeys = "[";
        // A release on which the model has no keys is left out, so a model with none at all gets
        // an empty list. Readers must match on the "release" code and not on the position.
        for (const Release& r : kReleases) {
            const ScanKeyTable table = ScanKeysOf(r.code, m.code);
            if (!table.count) continue;
            std::string keys = "[";
            for (size_t i = 0; i < table.count; ++i)
                keys += std::string(i ? "," : "") + "{\"flag\":" + number(table.keys[i].flag) +
                        ",\"name\":" + JsonString(table.keys[i].name) +
                        ",\"code\":" + number(table.keys[i].code) + "}";
            scanKeys += (scanKeys.size() > 1 ? "," : "") + std::string("{\"release\":") +
                        number(r.code) + ",\"keys\":" + keys + "]}";
        }
        return "{\"code\":" + number(m.code) + ",\"name\":" + JsonString(m.name) +
               ",\"record\":" + JsonString(RecordInfo(m.record).name) +
               ",\"scanKeys\":" + scanKeys + "]}";
    });
    const std::string identities = list(kIdentities, [&](const Identity& i) {
        return "{\"text\":" + JsonString(i.text) + ",\"model\":" + number(i.model) + "}";
    });
    const std::string records = list(kScanKeyRecords, [&](const ScanKeyRecordInfo& r) {
        return "{\"name\":" + JsonString(r.name) + ",\"family\":" + JsonString(r.family) +
               ",\"flags\":" + number(r.flags) + "}";
    });
    return "{\"releases\":" + releases + ",\"engines\":" + engines + ",\"models\":" + models +
           ",\"identities\":" + identities + ",\"scanKeyRecords\":" + records + "}";
}

}  // namespace vxterm::panel
