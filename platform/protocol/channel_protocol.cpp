// The control channel's request parser and its text escapes (channel.h).
#include <cstdlib>

#include "platform/channel.h"

namespace vxsim {
namespace {

// Checks that text is well-formed UTF-8 (no overlong forms or surrogates).
bool IsUtf8(std::string_view text) {
    // Each pass consumes one whole sequence: the lead byte gives the number of continuation bytes,
    // the smallest value that length may encode, and the first payload bits.
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t min = 0, value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, value = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so this must hold before the loop reads
        // ahead; a lone 0xC3 at the end of the text fails here.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            value = (value << 6) | (d & 0x3F);
        }
        // These cases pass the bit patterns above and show only in the decoded value: C0 80 gives
        // 0, below 0x80; ED A0 80 gives 0xD800; a lead of F5 gives at least 0x140000.
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// A virtual-key code: 1..254, decimal or 0x hex, nothing else on the word.
bool ParseCode(std::string_view word, UINT* code) {
    // Eight characters at most keep the sum within 32 bits, so the range can be checked once after
    // the loop. Leading zeros count towards the limit.
    if (word.empty() || word.size() > 8) return false;
    int base = 10;
    // A bare "0x" stays decimal and is then refused at the x, so an empty hex number never reads
    // as 0.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    unsigned long value = 0;
    for (char c : word) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // For 0xD0 this runs 13, then 13 * 16 + 0 = 208.
        value = value * base + digit;
    }
    if (value < 1 || value > 254) return false;
    *code = static_cast<UINT>(value);
    return true;
}

bool ParseMilliseconds(std::string_view word, UINT* ms) {
    // Five digits reach 99999 at most, so value cannot overflow before the limit is tested. Zero
    // is accepted, a sign or a space is not.
    if (word.empty() || word.size() > 5) return false;
    UINT value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<UINT>(c - '0');
    }
    if (value > 60000) return false;
    *ms = value;
    return true;
}

bool IsNameChar(char c) {
    // Plain ranges keep the answer independent of the locale and are well defined for bytes above
    // 0x7F, where char may be negative.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Splits "verb rest" at the first space; rest keeps everything after it.
void SplitWord(std::string_view line, std::string_view* word, std::string_view* rest,
               bool* hasRest) {
    // Without a space, find gives npos and substr takes the whole line. "keys " still sets
    // hasRest, with an empty rest.
    size_t space = line.find(' ');
    *hasRest = space != std::string_view::npos;
    *word = line.substr(0, space);
    *rest = *hasRest ? line.substr(space + 1) : std::string_view();
}

}  // namespace

// The backslash is doubled so that a real line feed (backslash, n) stays distinct from a backslash
// followed by n (two backslashes, n). Other control bytes pass through unchanged.
std::string EscapeChannelText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Decodes into a local string, so out keeps its old value on failure.
bool UnescapeChannelText(std::string_view text, std::string* out, bool strict) {
    if (strict && !IsUtf8(text)) return false;
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Tests raw bytes only; a tab written as an escape is fine in both modes. The cast
        // matters: with a signed char, every byte from 0x80 up would compare below 0x20 and
        // non-ASCII text would be refused.
        if (strict ? (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) : (c == '\t' || c == '\n'))
            return false;
        if (c != '\\') {
            result += c;
            continue;
        }
        // Steps onto the letter after the backslash; a backslash that ends the text has none and
        // is refused.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\':
                result += '\\';
                break;
            case 'n':
                result += '\n';
                break;
            case 'r':
                result += '\r';
                break;
            case 't':
                result += '\t';
                break;
            default:
                return false;
        }
    }
    *out = std::move(result);
    return true;
}

// Fills a local request and hands it over only on success, so a failure leaves the caller's
// request as it was and sets error instead.
bool ParseChannelRequest(std::string_view line, ChannelRequest* request, std::string* error) {
    // One trailing carriage return is dropped before the length is measured, so it does not count
    // against the limit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kChannelMaxLine) {
        *error = "request too long";
        return false;
    }
    std::string_view verb, rest;
    bool hasRest = false;
    SplitWord(line, &verb, &rest, &hasRest);
    ChannelRequest parsed;
    using Kind = ChannelRequest::Kind;
    struct Bare {
        const char* name;
        Kind kind;
    };
    static const Bare kBare[] = {{"hello", Kind::Hello}, {"keys", Kind::Keys},
                                 {"clear", Kind::Clear}, {"identity", Kind::Identity},
                                 {"yield", Kind::Yield}, {"view", Kind::View}};
    for (const Bare& bare : kBare) {
        if (verb != bare.name) continue;
        // Even a single trailing space counts as an argument here.
        if (hasRest) {
            *error = std::string(bare.name) + " takes no argument";
            return false;
        }
        parsed.kind = bare.kind;
        *request = std::move(parsed);
        return true;
    }
    if (verb == "press" || verb == "release") {
        parsed.kind = verb == "press" ? Kind::Press : Kind::Release;
        if (!hasRest || !ParseCode(rest, &parsed.code)) {
            *error = std::string(verb) + " needs a key code 1..254 (0xD0 or 208)";
            return false;
        }
    } else if (verb == "idle") {
        parsed.kind = Kind::Idle;
        // The milliseconds travel in the same code field that holds the key for press and release,
        // so readers must look at kind first.
        if (!hasRest || !ParseMilliseconds(rest, &parsed.code)) {
            *error = "idle needs milliseconds 0..60000";
            return false;
        }
    } else if (verb == "picture") {
        parsed.kind = Kind::Picture;
        // The slash is tested before unescaping, which is enough because no escape yields a slash.
        // Spaces in the path survive, as only the first space of the line was split off.
        if (!hasRest || rest.empty() || rest[0] != '/' ||
            !UnescapeChannelText(rest, &parsed.path)) {
            *error = "picture needs an absolute host path";
            return false;
        }
    } else if (verb == "show") {
        parsed.kind = Kind::Show;
        std::string_view name, text;
        bool hasText = false;
        SplitWord(rest, &name, &text, &hasText);
        // The name is limited in length and characters before the lookup, so the message below can
        // repeat it without breaking the line.
        bool nameOk = hasRest && !name.empty() && name.size() <= 64;
        for (char c : name) nameOk = nameOk && IsNameChar(c);
        if (!nameOk) {
            *error = "show needs a symbology name (letters, digits, _) and a text";
            return false;
        }
        if (!IsSymbologyName(name)) {
            *error = "unknown symbology " + std::string(name);
            return false;
        }
        // The text is all that follows the second space: "show EAN13 40 12" carries "40 12".
        if (!hasText || text.empty() || !UnescapeChannelText(text, &parsed.text)) {
            *error = "show needs a text: UTF-8, escapes \\\\ \\n \\r \\t only";
            return false;
        }
        // Copied because name is only a view into the caller's line.
        parsed.symbology = std::string(name);
    } else {
        *error = verb.empty() ? "empty request" : "unknown request";
        return false;
    }
    *request = std::move(parsed);
    return true;
}

}  // namespace vxsim
