// The hive in memory and its REGEDIT4 text (registry.reg, UTF-8): keys in
// hive order, each value written so that it reads back byte for byte.
#include "hive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image_files.h"
#include "key_pool.h"
#include "path_map.h"
#include "platform/registry.h"
#include "terminal.h"

namespace vxsim::detail {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kRootName = "HKEY_LOCAL_MACHINE";

// Strict UTF-8 <-> UTF-16: the hive text must round-trip, so a string that
// does not convert both ways is written as bytes instead. (The hive's own
// writer encodes as it goes, in HiveText below.)
bool Utf16ToUtf8(std::u16string_view in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            *out += static_cast<char>(c);
        } else if (c < 0x800) {
            *out += static_cast<char>(0xC0 | (c >> 6));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out += static_cast<char>(0xE0 | (c >> 12));
            *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (c >> 18));
            *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

bool Utf8ToUtf16(std::string_view in, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < in.size();) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {  // ASCII runs, the most of any name
            size_t run = i + 1;
            while (run < in.size() && static_cast<unsigned char>(in[run]) < 0x80) ++run;
            // Widened in place: an append of a range of chars would build a
            // temporary string of its own first.
            const size_t at = out->size();
            out->resize(at + (run - i));
            char16_t* wide = &(*out)[at];
            for (size_t k = i; k < run; ++k) *wide++ = static_cast<unsigned char>(in[k]);
            i = run;
            continue;
        }
        uint32_t c;
        int extra;
        if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, extra = 3;
        } else {
            return false;
        }
        if (i + extra >= in.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(in[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            c = (c << 6) | (n & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            *out += static_cast<char16_t>(0xD800 + (c >> 10));
            *out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            *out += static_cast<char16_t>(c);
        }
        i += 1 + extra;
    }
    return true;
}

// A name or string the text form can hold between quotes: no control
// characters (they would break the line) and valid UTF-16.
bool QuotableText(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20 || c == 0x7F || (c >= 0xDC00 && c <= 0xDFFF)) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

// The text being written into a caller's buffer: grown by doubling and
// written through a cursor, so that an append is a bounds check and a copy.
// A buffer used before keeps its size, and is written over in place.
class HiveText {
public:
    HiveText(std::string* buf, size_t expected) : m_buf(*buf) {
        if (m_buf.size() < expected) m_buf.resize(expected);
    }
    char* Room(size_t n) {
        if (m_used + n > m_buf.size()) m_buf.resize(std::max(m_buf.size() * 2, m_used + n));
        char* at = &m_buf[m_used];
        m_used += n;
        return at;
    }
    void Put(char c) { *Room(1) = c; }
    void Put(std::string_view text) { std::memcpy(Room(text.size()), text.data(), text.size()); }
    void Hex(uint32_t value, int digits) {
        static constexpr char kDigits[] = "0123456789abcdef";
        char* at = Room(static_cast<size_t>(digits));
        for (int i = digits - 1; i >= 0; --i, value >>= 4) at[i] = kDigits[value & 0xF];
    }
    // The UTF-8 of a name or string, with \ and " escaped when it stands
    // between quotes; false, with nothing written, when QuotableText refuses
    // it. ASCII, the most of any text, is checked and copied in one pass.
    bool Text(std::u16string_view text, bool escaped) {
        const size_t mark = m_used;
        char* out = Room(2 * text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c >= 0x80) {
                m_used = mark;
                if (!QuotableText(text)) return false;
                Encode(text, escaped);
                return true;
            }
            if (c < 0x20 || c == 0x7F) {
                m_used = mark;
                return false;
            }
            if (escaped && (c == u'\\' || c == u'"')) *out++ = '\\';
            *out++ = static_cast<char>(c);
        }
        m_used = static_cast<size_t>(out - m_buf.data());
        return true;
    }
    size_t Mark() const { return m_used; }
    void Cut(size_t mark) { m_used = mark; }
    std::string_view View() const { return std::string_view(m_buf.data(), m_used); }
    // Ends the text: the buffer holds it and nothing more.
    void Finish() { m_buf.resize(m_used); }

private:
    // A text QuotableText accepted, any characters: it always converts.
    void Encode(std::u16string_view in, bool escaped) {
        char* out = Room(3 * in.size());  // a pair of surrogates takes 4 bytes
        for (size_t i = 0; i < in.size(); ++i) {
            uint32_t c = in[i];
            if (c >= 0xD800 && c <= 0xDBFF) c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
            if (c < 0x80) {
                if (escaped && (c == '\\' || c == '"')) *out++ = '\\';
                *out++ = static_cast<char>(c);
            } else if (c < 0x800) {
                *out++ = static_cast<char>(0xC0 | (c >> 6));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *out++ = static_cast<char>(0xE0 | (c >> 12));
                *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                *out++ = static_cast<char>(0xF0 | (c >> 18));
                *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        m_used = static_cast<size_t>(out - m_buf.data());
    }
    std::string& m_buf;
    size_t m_used = 0;
};

// A REG_SZ written as a plain string: terminated, with no NUL inside, and
// quotable.
bool PutPlainString(const RegValue& value, HiveText* out) {
    const ValueBytes& data = value.data;
    if (value.type != REG_SZ || data.size() < 2 || data.size() % 2) return false;
    const size_t length = data.size() / 2 - 1;
    if (data[2 * length] != 0 || data[2 * length + 1] != 0) return false;
    // Most strings are short: their characters are gathered on the stack.
    char16_t shortText[128];
    std::u16string longText;
    char16_t* chars = shortText;
    if (length > sizeof shortText / sizeof shortText[0]) {
        longText.resize(length);
        chars = longText.data();
    }
    for (size_t i = 0; i < length; ++i)
        chars[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    // A NUL inside is a control character, which Text refuses.
    const size_t mark = out->Mark();
    out->Put('"');
    if (!out->Text(std::u16string_view(chars, length), true)) {
        out->Cut(mark);
        return false;
    }
    out->Put('"');
    return true;
}

void PutValueData(const RegValue& value, HiveText* out) {
    if (PutPlainString(value, out)) return;
    const ValueBytes& data = value.data;
    if (value.type == REG_DWORD && data.size() == 4) {
        static constexpr char kDigits[] = "0123456789abcdef";
        char* text = out->Room(6 + 8);
        std::memcpy(text, "dword:", 6);
        for (int i = 0; i < 4; ++i) {
            text[6 + 2 * (3 - i)] = kDigits[data[i] >> 4];
            text[7 + 2 * (3 - i)] = kDigits[data[i] & 0xF];
        }
        return;
    }
    if (value.type == REG_BINARY) {
        out->Put("hex:");
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "hex(%x):", value.type);
        out->Put(buf);
    }
    for (size_t i = 0; i < data.size(); ++i) {
        if (i) out->Put(',');
        out->Hex(data[i], 2);
    }
}

// The key's path below the root, \A\B; a name the text cannot hold (the
// registry refuses them) is written empty.
void PutPath(const RegKey& key, HiveText* out) {
    if (!key.parent) return;
    PutPath(*key.parent, out);
    out->Put('\\');
    out->Text(key.name, false);
}

// A key's own lines: "[HKEY_LOCAL_MACHINE\path]", its values and a blank
// line; nothing for the root when it holds no values.
void PutKeyLines(const RegKey& key, HiveText* out) {
    if (!key.parent && key.values.empty()) return;
    out->Put('[');
    out->Put(kRootName);
    PutPath(key, out);
    out->Put("]\r\n");
    for (const RegValue& value : key.values) {
        if (value.name.empty()) {
            out->Put('@');
        } else {
            out->Put('"');
            out->Text(value.name, true);
            out->Put('"');
        }
        out->Put('=');
        PutValueData(value, out);
        out->Put("\r\n");
    }
    out->Put("\r\n");
}

// A write-back: the new text, and the run of keys' lines of the last text
// (old) that the keys walked since stand in side by side, copied in one
// piece once the run ends.
struct HiveWalk {
    std::string_view old;
    HiveText* out;
    size_t runFrom = 0, runTo = 0;

    void EndRun() {
        out->Put(old.substr(runFrom, runTo - runFrom));
        runFrom = runTo;
    }
};

// Writes a key and its subtree: the lines of a key whose values did not
// change are where the last text holds them, and join the run; a key's lines
// that changed are written anew.
void WriteKey(const RegKey& key, HiveWalk* walk) {
    const bool kept =
        key.textSize != RegKey::kTextStale && size_t(key.textAt) + key.textSize <= walk->old.size();
    if (kept) {
        if (key.textAt != walk->runTo) {
            walk->EndRun();
            walk->runFrom = walk->runTo = key.textAt;
        }
        const size_t at = walk->out->Mark() + (walk->runTo - walk->runFrom);
        walk->runTo += key.textSize;
        key.textAt = static_cast<uint32_t>(at);
        // A text beyond 4 GiB keeps no places: its keys are written anew.
        if (at + key.textSize >= RegKey::kTextStale) key.textSize = RegKey::kTextStale;
    } else {
        walk->EndRun();
        const size_t at = walk->out->Mark();
        PutKeyLines(key, walk->out);
        const size_t size = walk->out->Mark() - at;
        key.textAt = static_cast<uint32_t>(at);
        key.textSize =
            at + size < RegKey::kTextStale ? static_cast<uint32_t>(size) : RegKey::kTextStale;
    }
    // The walk's time goes to fetching keys scattered over the heap: each is
    // asked for a few keys before it is needed.
    const auto& subkeys = key.subkeys;
    for (size_t i = 0; i < subkeys.size(); ++i) {
        if (i + 24 < subkeys.size()) __builtin_prefetch(subkeys[i + 24].get());
        WriteKey(*subkeys[i], walk);
    }
}

// Reads a quoted string at text[*pos] (which is '"'); only \\ and \" are
// escapes, as in the format.
bool ReadQuoted(std::string_view text, size_t* pos, std::string* out, std::string* why) {
    out->clear();
    size_t i = *pos + 1;
    while (true) {
        // The run up to the next quote or backslash, copied in one piece.
        size_t stop = i;
        while (stop < text.size() && text[stop] != '"' && text[stop] != '\\') ++stop;
        out->append(text.data() + i, stop - i);
        if (stop >= text.size()) {
            *why = "the quoted string does not end";
            return false;
        }
        if (text[stop] == '"') {
            *pos = stop + 1;
            return true;
        }
        if (stop + 1 >= text.size() || (text[stop + 1] != '\\' && text[stop + 1] != '"')) {
            *why = "a backslash in a quoted string must be doubled";
            return false;
        }
        *out += text[stop + 1];
        i = stop + 2;
    }
}

// The characters of a quoted string of ASCII that is the whole of text
// (text[0] is '"'), its escapes read as ReadQuoted reads them; each is
// written at out, when given, as the low byte of its UTF-16 unit (every
// other byte). npos for any other text, which is read the long way (and
// refused there when it must be).
size_t AsciiString(std::string_view text, BYTE* out) {
    size_t count = 0, i = 1;
    for (; i < text.size(); ++i, ++count) {
        char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) return std::string_view::npos;
        if (c == '"') break;
        if (c == '\\') {
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"'))
                return std::string_view::npos;
            c = text[++i];
        }
        if (out) out[2 * count] = static_cast<BYTE>(c);
    }
    return i + 1 == text.size() ? count : std::string_view::npos;
}

// Whether text starts with the literal: a compare of a fixed size, made in
// line (string_view::compare calls memcmp for every value).
template <size_t N>
bool StartsWith(std::string_view text, const char (&literal)[N]) {
    return text.size() >= N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

// The value of each byte as a hex digit, in either case, or kNotHex: one
// look-up a digit, where comparing for digit or letter would branch at
// random over a hive's numbers (and std::isxdigit call through the locale).
constexpr BYTE kNotHex = 0xFF;
struct HexTable {
    BYTE value[256];
    constexpr HexTable() : value() {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9'   ? BYTE(c - '0')
                       : c >= 'a' && c <= 'f' ? BYTE(c - 'a' + 10)
                       : c >= 'A' && c <= 'F' ? BYTE(c - 'A' + 10)
                                              : kNotHex;
    }
};
constexpr HexTable kHex;
BYTE HexValue(char c) { return kHex.value[static_cast<unsigned char>(c)]; }

// Whether a byte stands as it is in a plain name or string: printable
// ASCII other than '"' and '\' (which end or escape in a quoted string).
struct PlainTable {
    bool value[256];
    constexpr PlainTable() : value() {
        for (int c = 0x20; c < 0x7F; ++c) value[c] = c != '"' && c != '\\';
    }
};
constexpr PlainTable kPlain;
inline bool PlainChar(char c) { return kPlain.value[static_cast<unsigned char>(c)]; }
bool HexDigit(char c) { return HexValue(c) != kNotHex; }

// Up to 8 hex digits as a number; false if any is not one.
bool HexNumber(std::string_view digits, DWORD* number) {
    DWORD n = 0;
    BYTE bad = 0;
    for (char c : digits) {
        const BYTE d = HexValue(c);
        bad |= d;
        n = (n << 4) | (d & 0xF);
    }
    *number = n;
    return (bad & 0xF0) == 0;  // kNotHex has the high bits
}

bool ParseHexBytes(std::string_view text, ValueBytes* out) {
    out->clear();
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skipSpace();
    if (i == text.size()) return true;
    while (true) {
        skipSpace();
        size_t start = i;
        while (i < text.size() && HexDigit(text[i])) ++i;
        if (i - start < 1 || i - start > 2) return false;
        DWORD byte = 0;
        HexNumber(text.substr(start, i - start), &byte);
        out->push_back(static_cast<BYTE>(byte));
        skipSpace();
        if (i == text.size()) return true;
        if (text[i] != ',') return false;
        ++i;
    }
}

// A dword's data from its digits (after "dword:"): 1 to 8 hex digits.
inline bool SetDword(std::string_view digits, RegValue* value) {
    if (digits.empty() || digits.size() > 8) return false;
    DWORD d = 0;
    if (!HexNumber(digits, &d)) return false;
    value->type = REG_DWORD;
    const BYTE bytes[] = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8),
                          static_cast<BYTE>(d >> 16), static_cast<BYTE>(d >> 24)};
    value->data.assign(bytes, bytes + 4);
    return true;
}

bool ParseValueData(std::string_view text, RegValue* value, std::string* why) {
    if (!text.empty() && text[0] == '"') {
        // A string of ASCII (most are) is read straight into the data.
        const size_t ascii = AsciiString(text, nullptr);
        std::u16string wide;
        if (ascii == std::string_view::npos) {
            std::string utf8;
            size_t pos = 0;
            if (!ReadQuoted(text, &pos, &utf8, why)) return false;
            if (pos != text.size()) {
                *why = "text follows the quoted string";
                return false;
            }
            if (!Utf8ToUtf16(utf8, &wide)) {
                *why = "the string is not valid UTF-8";
                return false;
            }
        }
        value->type = REG_SZ;
        value->data.clear();
        if (ascii != std::string_view::npos) {
            value->data.resize(2 * ascii + 2);  // zeros: each high byte, the terminator
            AsciiString(text, value->data.data());
            return true;
        }
        for (char16_t c : wide) {
            value->data.push_back(static_cast<BYTE>(c & 0xFF));
            value->data.push_back(static_cast<BYTE>(c >> 8));
        }
        value->data.push_back(0);
        value->data.push_back(0);
        return true;
    }
    if (StartsWith(text, "dword:")) {
        if (SetDword(text.substr(6), value)) return true;
        *why = "a dword takes up to 8 hex digits";
        return false;
    }
    std::string_view bytes;
    if (StartsWith(text, "hex:")) {
        value->type = REG_BINARY;
        bytes = text.substr(4);
    } else if (StartsWith(text, "hex(")) {
        size_t close = text.find("):");
        std::string digits(text.substr(4, close == std::string_view::npos ? 0 : close - 4));
        bool ok = !digits.empty() && digits.size() <= 8;
        for (char c : digits) ok = ok && HexDigit(c);
        if (!ok) {
            *why = "expected hex(N): with a hex type number";
            return false;
        }
        value->type = static_cast<DWORD>(std::stoul(digits, nullptr, 16));
        bytes = text.substr(close + 2);
    } else {
        *why = "expected a quoted string, dword:, hex: or hex(N):";
        return false;
    }
    if (!ParseHexBytes(bytes, &value->data)) {
        *why = "expected bytes as two hex digits separated by commas";
        return false;
    }
    return true;
}

// In line: every line of a hive is trimmed, and most have nothing to trim
// but the carriage return.
inline std::string_view Trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool SameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && upper(a[i]) != upper(b[i])) return false;
    return true;
}

}  // namespace

bool StorableName(std::u16string_view name) { return QuotableText(name); }

void ValueBytes::resize(size_t size) {
    if (size <= kInline) {
        if (OnHeap()) {
            BYTE* const heap = m_heap.bytes;
            std::memcpy(m_inline, heap, size);
            delete[] heap;
        } else if (size > m_size) {
            std::memset(m_inline + m_size, 0, size - m_size);
        }
        m_size = size;
        return;
    }
    if (!OnHeap() || size > m_heap.capacity) {
        const size_t capacity = std::max(size, OnHeap() ? 2 * m_heap.capacity : 2 * kInline);
        BYTE* const bytes = new BYTE[capacity];
        std::memcpy(bytes, data(), m_size);
        Release();
        m_heap = Heap{bytes, capacity};
    }
    std::memset(m_heap.bytes + m_size, 0, size - std::min(size, m_size));
    m_size = size;
}

void ValueBytes::AssignLong(const BYTE* first, size_t size) {
    if (size <= kInline) {
        BYTE* const heap = OnHeap() ? m_heap.bytes : nullptr;
        if (size) std::memmove(m_inline, first, size);
        delete[] heap;  // after the copy: the range may lie in it
    } else if (!OnHeap() || size > m_heap.capacity) {
        BYTE* const bytes = new BYTE[size];
        std::memcpy(bytes, first, size);
        Release();
        m_heap = Heap{bytes, size};
    } else {
        std::memmove(m_heap.bytes, first, size);
    }
    m_size = size;
}

namespace {
// FoldChar, with ASCII (most names) folded in line.
inline char16_t Fold(char16_t c) {
    if (c >= 0x80) return FoldChar(c);
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}
}  // namespace

namespace {
// A name is hashed over words of four characters, character k of a word in
// its bits 16k to 16k+15 (the last word's missing ones zero), each folded.
// Lanes below 0x80 all: the first sum sets bit 7 of a lane from 'a' up, the
// second from past 'z' up, so a lower-case letter's lane loses 0x20.
inline uint64_t FoldAsciiWord(uint64_t word) {
    const uint64_t lower =
        (word + 0x001F001F001F001Fu) & ~(word + 0x0005000500050005u) & 0x0080008000800080u;
    return word - (lower >> 2);
}
inline uint64_t FoldedWord(uint64_t word) {
    if (!(word & 0xFF80FF80FF80FF80u)) return FoldAsciiWord(word);
    uint64_t folded = 0;
    for (int lane = 0; lane < 64; lane += 16)
        folded |= uint64_t(Fold(static_cast<char16_t>(word >> lane))) << lane;
    return folded;
}
// Characters at[0..count) (at most four) as a word; C is char16_t or, for
// ASCII read from the text, unsigned char.
template <class C>
inline uint64_t Word(const C* at, size_t count) {
    switch (count) {
        case 1:
            return uint64_t(at[0]);
        case 2:
            return uint64_t(at[0]) | uint64_t(at[1]) << 16;
        case 3:
            return uint64_t(at[0]) | uint64_t(at[1]) << 16 | uint64_t(at[2]) << 32;
        default:
            return uint64_t(at[0]) | uint64_t(at[1]) << 16 | uint64_t(at[2]) << 32 |
                   uint64_t(at[3]) << 48;
    }
}
inline uint64_t MixWord(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * 0x9FB21C651E98DF25u;
    return hash ^ (hash >> 32);
}
constexpr uint64_t kHashStart = 0x9E3779B97F4A7C15u;
inline uint32_t FinishHash(uint64_t hash, size_t size) {
    hash = (hash ^ size) * 0xD6E8FEB86659FD93u;
    return static_cast<uint32_t>(hash ^ (hash >> 29));
}
}  // namespace

uint32_t NameIndex::Hash(std::u16string_view name) {
    // A word at a time (a step for each character would make a chain of
    // multiplications as long as the name).
    uint64_t hash = kHashStart;
    const char16_t* chars = name.data();
    size_t left = name.size();
    for (; left >= 4; left -= 4, chars += 4) hash = MixWord(hash, FoldedWord(Word(chars, 4)));
    if (left) hash = MixWord(hash, FoldedWord(Word(chars, left)));
    return FinishHash(hash, name.size());
}

namespace {
// The end of the run of plain characters (PlainChar) from at, and in *hash
// the run's NameIndex::Hash once widened: a name read from the text is
// hashed as it is found, four bytes at a time.
const char* HashPlainRun(const char* at, const char* end, uint32_t* hash) {
    const char* const start = at;
    uint64_t h = kHashStart;
    const auto bytes = [](const char* from) {
        return reinterpret_cast<const unsigned char*>(from);
    };
    while (end - at >= 4 &&
           (PlainChar(at[0]) & PlainChar(at[1]) & PlainChar(at[2]) & PlainChar(at[3]))) {
        h = MixWord(h, FoldAsciiWord(Word(bytes(at), 4)));
        at += 4;
    }
    // Fewer than four after them.
    const char* const tail = at;
    while (at < end && PlainChar(*at)) ++at;
    if (at > tail) h = MixWord(h, FoldAsciiWord(Word(bytes(tail), size_t(at - tail))));
    *hash = FinishHash(h, size_t(at - start));
    return at;
}
}  // namespace

bool NameIndex::SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

std::vector<NameIndex::Slot> NameIndex::Taken() const {
    std::vector<Slot> taken;
    for (const Slot& slot : m_slots)
        if (slot.at != kEmpty) taken.push_back(slot);
    return taken;
}

size_t NameIndex::SlotsFor(size_t count) {
    size_t size = 16;
    while (size < count * 4) size *= 2;
    return size;
}

std::vector<uint32_t> NameIndex::ByHomeSlot(const std::vector<uint32_t>& hashes, size_t size) {
    // A radix sort of (home slot, place), a pass for each 11 bits of the
    // slot number: stable, so that one slot's places keep their order.
    const uint64_t mask = size - 1;
    std::vector<uint64_t> keys(hashes.size()), other(hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i) keys[i] = ((hashes[i] & mask) << 32) | i;
    constexpr int kBits = 11;
    int bits = 0;
    while ((size_t{1} << bits) < size) ++bits;
    for (int shift = 32; shift < 32 + bits; shift += kBits) {
        size_t counts[(1 << kBits) + 1] = {};
        for (uint64_t key : keys) ++counts[((key >> shift) & ((1 << kBits) - 1)) + 1];
        for (size_t d = 1; d <= (1 << kBits); ++d) counts[d] += counts[d - 1];
        for (uint64_t key : keys) other[counts[(key >> shift) & ((1 << kBits) - 1)]++] = key;
        keys.swap(other);
    }
    std::vector<uint32_t> order(hashes.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = static_cast<uint32_t>(keys[i]);
    return order;
}

void NameIndex::Fill(const std::vector<Slot>& slots, size_t count) {
    m_slots.assign(SlotsFor(count), Slot{0, kEmpty});
    for (const Slot& slot : slots) Place(slot);
}

void NameIndex::Place(Slot slot) {
    const size_t mask = m_slots.size() - 1;
    size_t s = slot.hash & mask;
    while (m_slots[s].at != kEmpty) s = (s + 1) & mask;
    m_slots[s] = slot;
}

void NameIndex::Removed(size_t at, size_t count) {
    if (m_slots.empty()) return;
    if (count <= kScanned) {
        m_slots.clear();
        return;
    }
    // Open addressing cannot leave a hole in a run of slots: the others are
    // placed again.
    std::vector<Slot> kept;
    kept.reserve(count);
    for (Slot slot : m_slots) {
        if (slot.at == kEmpty || slot.at == at) continue;
        if (slot.at > at) --slot.at;
        kept.push_back(slot);
    }
    Fill(kept, count);
}

namespace {
std::u16string_view SubkeyName(const std::vector<KeyRef>& subkeys, size_t i) {
    return subkeys[i]->name;
}

// A new sub-key appended to parent's list (not indexed).
RegKey* MakeSubkey(RegKey* parent, std::u16string_view name) {
    KeyRef key = KeyRef::Make();
    key->name.assign(name.data(), name.size());
    key->parent = parent;
    parent->subkeys.push_back(std::move(key));
    return parent->subkeys.back().get();
}
}  // namespace

KeyRef KeyRef::Make() { return KeyRef(new (TakeKeyBlock(sizeof(RegKey))) RegKey); }

void KeyRef::Free(RegKey* key) {
    key->~RegKey();
    GiveKeyBlock(key, sizeof(RegKey));
}

RegKey* RegKey::FindSubkey(std::u16string_view name) const {
    if (cursor < subkeys.size() && NameIndex::SameName(subkeys[cursor]->name, name))
        return subkeys[cursor].get();
    const size_t at =
        index.Find(name, subkeys.size(), [this](size_t i) { return SubkeyName(subkeys, i); });
    return at == NameIndex::kNone ? nullptr : subkeys[at].get();
}

RegKey* RegKey::AddSubkey(std::u16string_view name, bool* created) {
    const uint32_t hash = index.Hashed() ? NameIndex::Hash(name) : 0;
    const auto nameAt = [this](size_t i) { return SubkeyName(subkeys, i); };
    RegKey* found = nullptr;
    if (cursor < subkeys.size() && NameIndex::SameName(subkeys[cursor]->name, name)) {
        found = subkeys[cursor].get();
    } else {
        const size_t at = index.Find(name, hash, subkeys.size(), nameAt);
        if (at != NameIndex::kNone) found = subkeys[at].get();
    }
    if (found) {
        if (created) *created = false;
        return found;
    }
    RegKey* key = MakeSubkey(this, name);
    index.Added(subkeys.size(), nameAt, hash);
    if (created) *created = true;
    return key;
}

namespace {
void MarkDeleted(RegKey* key) {
    key->deleted = true;
    for (const auto& sub : key->subkeys) MarkDeleted(sub.get());
}
}  // namespace

void RegKey::RemoveSubkey(RegKey* key) {
    for (auto it = subkeys.begin(); it != subkeys.end(); ++it) {
        if (it->get() != key) continue;
        MarkDeleted(key);
        const size_t at = static_cast<size_t>(it - subkeys.begin());
        subkeys.erase(it);  // an open handle may still hold the key itself
        index.Removed(at, subkeys.size());
        return;
    }
}

RegValue* RegKey::FindValue(std::u16string_view name) {
    const size_t at =
        valueIndex.Find(name, values.size(), [this](size_t i) { return values[i].name; });
    return at == NameIndex::kNone ? nullptr : &values[at];
}

void RegKey::SetValue(std::u16string_view name, DWORD type, ValueBytes data) {
    textSize = kTextStale;
    const uint32_t hash = valueIndex.Hashed() ? NameIndex::Hash(name) : 0;
    const auto nameAt = [this](size_t i) { return std::u16string_view(values[i].name); };
    const size_t at = valueIndex.Find(name, hash, values.size(), nameAt);
    if (at != NameIndex::kNone) {
        values[at].type = type;
        values[at].data = std::move(data);
        return;
    }
    values.push_back(RegValue{std::u16string(name), type, std::move(data)});
    valueIndex.Added(values.size(), nameAt, hash);
}

bool RegKey::DeleteValue(std::u16string_view name) {
    const size_t at =
        valueIndex.Find(name, values.size(), [this](size_t i) { return values[i].name; });
    if (at == NameIndex::kNone) return false;
    textSize = kTextStale;
    values.erase(values.begin() + static_cast<long>(at));
    valueIndex.Removed(at,
                       values.size());  // the values behind it move up one place
    return true;
}

RegValue RegKey::TakeValue(size_t at) {
    textSize = kTextStale;
    RegValue value = std::move(values[at]);
    values.erase(values.begin() + static_cast<long>(at));
    valueIndex.Removed(at, values.size());
    return value;
}

void RegKey::PutValue(size_t at, RegValue value) {
    textSize = kTextStale;
    values.insert(values.begin() + static_cast<long>(at), std::move(value));
    valueIndex.Rebuild(values.size(), [this](size_t i) { return values[i].name; });
}

KeyRef RegKey::TakeSubkey(size_t at) {
    KeyRef key = subkeys[at];
    RemoveSubkey(key.get());
    return key;
}

namespace {
void MarkRestored(RegKey* key) {
    key->deleted = false;
    key->textSize = RegKey::kTextStale;
    for (const auto& sub : key->subkeys) MarkRestored(sub.get());
}
}  // namespace

void RegKey::PutSubkey(size_t at, KeyRef key) {
    MarkRestored(key.get());
    subkeys.insert(subkeys.begin() + static_cast<long>(at), std::move(key));
    index.Rebuild(subkeys.size(), [this](size_t i) { return SubkeyName(subkeys, i); });
}

RegKey* Hive::FindPath(std::u16string_view path) const {
    RegKey* key = root.get();
    for (std::u16string_view part : SplitKeyPath(path)) {
        key = key->FindSubkey(part);
        if (!key) return nullptr;
    }
    return key;
}

RegKey* Hive::CreatePath(std::u16string_view path, bool* created) {
    RegKey* key = root.get();
    bool any = false;
    for (std::u16string_view part : SplitKeyPath(path)) {
        bool made = false;
        key = key->AddSubkey(part, &made);
        any = any || made;
    }
    if (created) *created = any;
    return key;
}

const std::string& WriteHiveText(const Hive& hive) {
    // Room for the text the last write-back wrote, and a little more: the
    // text grows in place, without copies into ever larger buffers.
    HiveText out(&hive.spare, hive.text.size() + hive.text.size() / 8 + 4096);
    out.Put(kHeader);
    out.Put("\r\n\r\n");
    HiveWalk walk{hive.text, &out};
    WriteKey(*hive.root, &walk);
    walk.EndRun();
    out.Finish();
    hive.text.swap(hive.spare);
    return hive.text;
}

std::string WriteHive(const Hive& hive) { return WriteHiveText(hive); }

namespace {
// Loading appends keys and values as the text names them, and checks each
// run of them against the entries before it at once: a big key's index is
// then built once, at its final size, rather than grown and probed line by
// line. What a load makes is what adding them one by one (AddSubkey,
// SetValue) would have made: a name the text gives again, in any case,
// keeps its first place and spelling, a value taking the later type and
// data and a key the later values and sub-keys.

// A run this long of sub-keys not yet indexed is indexed all at once, its
// slots written in order: beyond the caches, slots written at random cost a
// fetch from memory each.
constexpr size_t kIndexedAtOnce = 1024;

// A big key's values are placed in order instead, each slot fetched while
// the values this many places before it are placed.
constexpr size_t kSlotsAhead = 40;

// Indexes the values of key from `from` on, those before being indexed.
// taken: the hashes of their names, when the loader took them as it read
// them (all of them, or none).
void IndexNewValues(RegKey* key, size_t from, std::vector<uint32_t>* taken) {
    auto& values = key->values;
    const size_t count = values.size();
    // A key's only value names nothing before it (most keys).
    if (from >= count || count == 1) return;
    const bool have = taken->size() == count - from;
    const auto hashOf = [&](size_t i) {
        return have ? (*taken)[i - from] : NameIndex::Hash(values[i].name);
    };
    const auto nameAt = [&values](size_t i) { return std::u16string_view(values[i].name); };
    NameIndex& index = key->valueIndex;
    index.Prepare(from, count, nameAt);
    const bool hashed = index.Hashed();
    const size_t ahead = hashed && have ? kSlotsAhead : 0;
    size_t kept = from;
    for (size_t i = from; i < count; ++i) {
        if (i + ahead < count && ahead) index.Prefetch((*taken)[i + ahead - from]);
        const uint32_t hash = hashed ? hashOf(i) : 0;
        // A name given before keeps its place and takes the later data.
        const size_t at = index.FindOrInsert(values[i].name, hash, kept, nameAt);
        if (at != NameIndex::kNone) {
            values[at].type = values[i].type;
            values[at].data = std::move(values[i].data);
            continue;
        }
        if (kept != i) values[kept] = std::move(values[i]);
        ++kept;
    }
    values.erase(values.begin() + static_cast<long>(kept), values.end());
}

// A key the text named twice: the later one's values and sub-keys go into
// the first, as if its lines had named the first (whose lists are indexed).
void MergeKey(RegKey* into, RegKey* from) {
    for (RegValue& value : from->values)
        into->SetValue(value.name, value.type, std::move(value.data));
    for (KeyRef& sub : from->subkeys) {
        if (RegKey* same = into->FindSubkey(sub->name)) {
            MergeKey(same, sub.get());
            continue;
        }
        sub->parent = into;
        into->subkeys.push_back(std::move(sub));
        const auto nameAt = [into](size_t i) { return SubkeyName(into->subkeys, i); };
        into->index.Added(into->subkeys.size(), nameAt,
                          into->index.Hashed() ? NameIndex::Hash(into->subkeys.back()->name) : 0);
    }
}

// Indexes the sub-keys of parent from `from` on (hashes: of their names,
// in order); true when one of them named a key already there and was merged
// into it.
bool IndexNewSubkeys(RegKey* parent, size_t from, const std::vector<uint32_t>& hashes) {
    std::vector<KeyRef>& subkeys = parent->subkeys;
    const size_t count = subkeys.size();
    if (from >= count) return false;
    const auto nameAt = [&subkeys](size_t i) { return SubkeyName(subkeys, i); };
    if (from == 0 && count > kIndexedAtOnce) {
        std::vector<uint32_t> first = parent->index.IndexAll(hashes, nameAt);
        size_t kept = 0;
        bool merged = false;
        for (size_t i = 0; i < count; ++i) {
            if (first[i] != i) {
                MergeKey(subkeys[first[first[i]]].get(), subkeys[i].get());
                subkeys[i].reset();
                merged = true;
                continue;
            }
            if (kept != i) subkeys[kept] = std::move(subkeys[i]);
            first[i] = static_cast<uint32_t>(kept++);
        }
        subkeys.erase(subkeys.begin() + static_cast<long>(kept), subkeys.end());
        return merged;
    }
    parent->index.Prepare(from, count, nameAt);
    size_t kept = from;
    bool merged = false;
    for (size_t i = from; i < count; ++i) {
        const std::u16string_view name = subkeys[i]->name;
        const uint32_t hash = hashes[i - from];
        const size_t at = parent->index.Find(name, hash, kept, nameAt);
        if (at != NameIndex::kNone) {
            MergeKey(subkeys[at].get(), subkeys[i].get());
            subkeys[i].reset();
            merged = true;
            continue;
        }
        if (kept != i) subkeys[kept] = std::move(subkeys[i]);
        parent->index.Insert(hash, kept++);
    }
    subkeys.erase(subkeys.begin() + static_cast<long>(kept), subkeys.end());
    return merged;
}

// Text of printable ASCII only, widened; false for any other.
bool PlainText(std::string_view text, std::u16string* wide) {
    wide->resize(text.size());
    char16_t* out = &(*wide)[0];
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
        *out++ = static_cast<unsigned char>(c);
    }
    return true;
}

// A quoted name of printable ASCII without escapes at line[0] (most names
// are), widened as it stands: what ReadQuoted, the UTF-8 reading and the
// checks after them make of it. False for any other name, which is read the
// long way (and refused there when it must be).
bool PlainQuotedName(std::string_view line, size_t* at, std::u16string* name) {
    size_t end = 1;
    for (; end < line.size() && line[end] != '"'; ++end) {
        const unsigned char c = static_cast<unsigned char>(line[end]);
        if (c < 0x20 || c >= 0x7F || c == '\\') return false;
    }
    if (end >= line.size() || end == 1) return false;
    name->resize(end - 1);
    char16_t* wide = &(*name)[0];
    for (size_t i = 1; i < end; ++i) *wide++ = static_cast<unsigned char>(line[i]);
    *at = end + 1;
    return true;
}

// A value line whose name is of the form most names take, read straight
// from the text with no line of its own cut out first: a quoted name of
// printable ASCII without escapes (hashed as it is read), '=' after it, and
// the value's data up to the line's end, not going on over the next line.
// Such a line reads as the line-by-line reading in ParseHive would read it;
// any other line is left to that reading.
struct PlainValueLine {
    std::string_view name;
    uint32_t hash = 0;      // of the name
    std::string_view data;  // as ParseValueData takes it
    bool dword = false;     // data is dword: and hex digits (the most of any)
    size_t next = 0;        // where the next line starts
};

// text[pos] is '"'.
bool ReadPlainValueLine(std::string_view text, size_t pos, PlainValueLine* line) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin + pos + 1;
    const char* const nameEnd = HashPlainRun(at, end, &line->hash);
    if (nameEnd == at || nameEnd == end || *nameEnd != '"') return false;
    line->name = std::string_view(at, size_t(nameEnd - at));
    at = nameEnd + 1;
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    if (at == end || *at != '=') return false;
    ++at;
    // A dword's digits and the line's end right after them: read in one
    // pass.
    if (end - at > 6 && std::memcmp(at, "dword:", 6) == 0) {
        const char* digits = at + 6;
        DWORD number = 0;
        if (end - digits >= 8 && HexNumber(std::string_view(digits, 8), &number)) {
            digits += 8;  // as most are written
        } else {
            while (digits < end && HexDigit(*digits)) ++digits;
        }
        const char* next = nullptr;
        if (digits == end) {
            next = end;
        } else if (*digits == '\n') {
            next = digits + 1;
        } else if (*digits == '\r' && end - digits >= 2 && digits[1] == '\n') {
            next = digits + 2;
        }
        if (next) {
            line->data = std::string_view(at, size_t(digits - at));
            line->dword = true;
            line->next = size_t(next - begin);
            return true;
        }
    }
    const void* const newline = std::memchr(at, '\n', size_t(end - at));
    const char* const lineEnd = newline ? static_cast<const char*>(newline) : end;
    line->data = Trim(std::string_view(at, size_t(lineEnd - at)));
    line->dword = false;
    line->next = newline ? size_t(lineEnd + 1 - begin) : text.size();
    // A line ending in a backslash may go on over the next one.
    return line->data.empty() || line->data.back() != '\\';
}

// A list this long grows by what the text still holds for it.
constexpr size_t kReservedAhead = 256;
// A run of new values this long is hashed as it is read.
constexpr size_t kHashedAhead = 64;

// At most the values that the lines of text add to the key before the next
// key line: the lines that start as a value's line does ('"' or '@') before
// the text's next '[' (where that key line starts at the latest), counted
// in one pass the compiler makes over many bytes at a time.
size_t ValueLinesBeforeKey(std::string_view text) {
    const void* const bracket = std::memchr(text.data(), '[', text.size());
    const size_t stop =
        bracket ? size_t(static_cast<const char*>(bracket) - text.data()) : text.size();
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t lines = stop && (bytes[0] == '"' || bytes[0] == '@');
    // Summed in bytes over blocks (a block's lines, of two bytes at least,
    // number 128 at most), which the compiler widens only once a block.
    for (size_t i = 1; i < stop;) {
        const size_t blockEnd = std::min(stop, i + 256);
        unsigned char block = 0;
        for (; i < blockEnd; ++i)
            block += (bytes[i - 1] == '\n') & ((bytes[i] == '"') | (bytes[i] == '@'));
        lines += block;
    }
    return lines;
}

// The keys of a load: the path of the last key line with the keys along it
// (a key line mostly names a sibling, a child or an ancestor's sibling of
// the last one, found there without a look-up), the key whose values the
// text gives, and the one key whose sub-keys from pendingFrom on are not
// yet indexed (the last key's parent: siblings are appended as they come).
class HiveLoader {
public:
    explicit HiveLoader(RegKey* root) : m_keys{root} {}
    // The key the next value goes into; none before the first key line.
    RegKey* Key() const { return m_named ? m_keys.back() : nullptr; }
    // The value the text gives next, appended to the current key empty and
    // read into in place (a line that fails fails the whole load).
    // rest: the text after the value's line; named: what RegValue is made
    // of (nothing, or its name).
    template <class... Named>
    RegValue* AddValue(std::string_view rest, const Named&... named) {
        auto& values = m_keys.back()->values;
        // A key's first value goes into a block of its own at once, rather
        // than through the vector's growth.
        if (values.empty()) values.reserve(1);
        // A long list that is full takes room at once for the values the
        // lines up to the next key line may add (at least doubling): a big
        // key's values are then moved once, rather than at each doubling
        // into memory faulted in anew.
        if (values.size() == values.capacity() && values.size() >= kReservedAhead)
            values.reserve(values.size() + 1 + std::max(ValueLinesBeforeKey(rest), values.size()));
        return &values.emplace_back(named...);
    }
    // The value just added has its name; hashOf() gives its hash, asked for
    // only when it is needed.
    template <class HashOf>
    void ValueNamed(const HashOf& hashOf) {
        const auto& values = m_keys.back()->values;
        const size_t fresh = values.size() - m_valuesFrom;
        if (fresh < kHashedAhead) return;  // a short run is hashed if it is indexed
        if (fresh == kHashedAhead) {
            m_valueHashes.clear();
            for (size_t i = m_valuesFrom; i + 1 < values.size(); ++i)
                m_valueHashes.push_back(NameIndex::Hash(values[i].name));
        }
        m_valueHashes.push_back(hashOf());
    }
    // The key of a key line's path ("\A\B", its names storable).
    void OpenKey(std::u16string_view path) {
        RegKey* key = m_keys.back();
        IndexNewValues(key, m_valuesFrom, &m_valueHashes);
        m_valueHashes.clear();
        // A sibling of the last key whose parent's path is written as the
        // last one's was (the text up to its last name the same): appended
        // at once, as the walk below would.
        if (m_leafAt && m_keys.size() >= 2 && m_keys[m_keys.size() - 2] == m_pending &&
            path.size() > m_leafAt &&
            std::memcmp(path.data(), m_path.data(), m_leafAt * sizeof(char16_t)) == 0) {
            const std::u16string_view leaf = path.substr(m_leafAt);
            const std::u16string_view lastLeaf = std::u16string_view(m_path).substr(m_leafAt);
            bool plain = !(leaf.size() == lastLeaf.size() &&
                           std::memcmp(leaf.data(), lastLeaf.data(), leaf.size() * 2) == 0);
            for (char16_t c : leaf) plain = plain && c != u'\\';
            if (plain) {
                m_pendingHashes.push_back(NameIndex::Hash(leaf));
                m_keys.back() = MakeSubkey(m_pending, leaf);
                m_path.resize(m_leafAt);
                m_path.append(leaf);
                m_valuesFrom = 0;
                return;
            }
        }
        // The names this path shares with the last one, in order.
        size_t shared = 0, parts = 0;
        KeyPathParts last(m_path), next(path);
        auto l = last.begin();
        for (std::u16string_view part : next) {
            if (shared == parts && l != last.end() && *l == part) {
                ++shared;
                ++l;
            }
            ++parts;
        }
        if (!(parts > 0 && shared == parts - 1 && m_keys[shared] == m_pending)) {
            // Anything but a sibling of the last key: its parent's new
            // sub-keys are indexed first (a key named twice among them is
            // merged, and the last key may be gone with it).
            if (m_pending && IndexNewSubkeys(m_pending, m_pendingFrom, m_pendingHashes) &&
                m_keys.size() > 1)
                shared = std::min(shared, m_keys.size() - 2);
            m_pending = nullptr;
        }
        m_keys.resize(shared + 1);
        size_t at = 0;
        for (std::u16string_view part : next) {
            if (at++ < shared) continue;
            RegKey* parent = m_keys.back();
            if (at < parts) {
                m_keys.push_back(parent->AddSubkey(part));
                continue;
            }
            if (parent != m_pending) {
                m_pending = parent;
                m_pendingFrom = parent->subkeys.size();
                m_pendingHashes.clear();
            }
            // Hashed now, while the name is at hand.
            m_pendingHashes.push_back(NameIndex::Hash(part));
            m_keys.push_back(MakeSubkey(parent, part));
        }
        m_path.assign(path);
        m_named = true;
        m_valuesFrom = m_keys.back()->values.size();
        // Where the path's last name starts, when nothing follows it.
        m_leafAt = 0;
        if (!m_path.empty() && m_path.back() != u'\\') {
            const size_t slash = m_path.rfind(u'\\');
            if (slash != std::u16string::npos) m_leafAt = slash + 1;
        }
    }
    // Indexes what is not yet.
    void Finish() {
        IndexNewValues(m_keys.back(), m_valuesFrom, &m_valueHashes);
        m_valueHashes.clear();
        if (m_pending) IndexNewSubkeys(m_pending, m_pendingFrom, m_pendingHashes);
        m_pending = nullptr;
    }

private:
    std::u16string m_path;
    size_t m_leafAt = 0;          // where its last name starts, or 0
    std::vector<RegKey*> m_keys;  // the root, then the keys along m_path
    bool m_named = false;         // whether a key line was read
    size_t m_valuesFrom = 0;
    // Of the current key's values from m_valuesFrom on, once there are
    // kHashedAhead of them (hashed as they are read, while at hand).
    std::vector<uint32_t> m_valueHashes;
    RegKey* m_pending = nullptr;
    size_t m_pendingFrom = 0;
    std::vector<uint32_t> m_pendingHashes;  // of its sub-keys from m_pendingFrom on
};
}  // namespace

bool ParseHive(std::string_view text, Hive* hive, std::string* error) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    Hive result;
    HiveLoader loader(result.root.get());
    bool header = false;
    int number = 0;
    size_t pos = 0;
    auto fail = [&](const std::string& message) {
        if (error) *error = "registry.reg line " + std::to_string(number) + ": " + message;
        return false;
    };
    // Buffers reused from line to line: a line allocates nothing of its own
    // but what the hive keeps.
    std::string joined, utf8, why;
    std::u16string wide;
    PlainValueLine plain;
    while (pos < text.size()) {
        if (text[pos] == '"' && header && loader.Key() && ReadPlainValueLine(text, pos, &plain)) {
            ++number;
            pos = plain.next;
            RegValue* value = loader.AddValue(text.substr(pos), plain.name);
            const bool read = plain.dword && SetDword(plain.data.substr(6), value);
            if (!read && !ParseValueData(plain.data, value, &why)) return fail(why);
            loader.ValueNamed([&plain] { return plain.hash; });
            continue;
        }
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++number;
        int first = number;
        // A value may go on over lines that end in a backslash.
        while (!line.empty() && line.back() == '\\' && line.find('=') != std::string_view::npos &&
               line[0] != '[' && pos < text.size()) {
            end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            if (line.data() != joined.data()) joined.assign(line);
            joined.pop_back();
            joined += Trim(text.substr(pos, end - pos));
            line = joined;
            pos = end + 1;
            ++number;
        }
        if (line.empty() || line[0] == ';') continue;
        if (!header) {
            if (line != kHeader) return fail("the file must start with REGEDIT4");
            header = true;
            continue;
        }
        int last = number;
        number = first;
        if (line[0] == '[') {
            if (line.back() != ']') return fail("a key line must end in ']'");
            std::string_view path = line.substr(1, line.size() - 2);
            std::string_view rootPart = path.substr(0, path.find('\\'));
            if (rootPart != kRootName && !SameAscii(rootPart, kRootName))
                return fail("only keys of HKEY_LOCAL_MACHINE can stand here");
            // A path of printable ASCII (most are) is valid and storable as
            // it stands; any other is read and checked the long way.
            if (!PlainText(path.substr(rootPart.size()), &wide)) {
                if (!Utf8ToUtf16(path.substr(rootPart.size()), &wide))
                    return fail("the key name is not valid UTF-8");
                // The registry refuses names it could not write back.
                for (std::u16string_view part : SplitKeyPath(wide))
                    if (!StorableName(part)) return fail("a key name holds a control character");
            }
            loader.OpenKey(wide);
            number = last;
            continue;
        }
        if (!loader.Key()) return fail("a value stands before any key");
        if (line[0] != '@' && line[0] != '"')
            return fail("expected a key in [brackets] or a value \"name\"=data");
        RegValue* value = loader.AddValue(text.substr(std::min(pos, text.size())));
        size_t at = 0;
        if (line[0] == '@') {
            at = 1;
        } else if (PlainQuotedName(line, &at, &value->name)) {
            // Read as it stands.
        } else {
            if (!ReadQuoted(line, &at, &utf8, &why)) return fail(why);
            if (!Utf8ToUtf16(utf8, &value->name)) return fail("the value name is not valid UTF-8");
            if (value->name.empty()) return fail("an empty value name is written @");
            if (!StorableName(value->name)) return fail("a value name holds a control character");
        }
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at >= line.size() || line[at] != '=') return fail("expected '=' after the value name");
        if (!ParseValueData(Trim(line.substr(at + 1)), value, &why)) return fail(why);
        loader.ValueNamed([value] { return NameIndex::Hash(value->name); });
        number = last;
    }
    loader.Finish();
    // An empty file is an empty hive; anything else must be REGEDIT4.
    *hive = std::move(result);
    return true;
}

bool ReadHiveFile(const std::string& path, Hive* hive, std::string* error) {
    // Only an image without the file starts with an empty hive: one that
    // cannot be read does not start, for its first write-back would replace
    // the file with what little was read.
    const auto unreadable = [&](int err) {
        if (error)
            *error = "cannot read " + path + ": " + std::strerror(err) +
                     "; the terminal does not start rather than write over it";
        return false;
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        *hive = Hive();
        return true;
    }
    if (fd < 0) return unreadable(errno);
    // Read straight into the one buffer the parser takes, sized once from
    // the file's size (it grows if the file does while it is read).
    // The buffer is not filled first (a string's resize writes every byte
    // of it before read writes them again).
    struct stat st {};
    size_t room = fstat(fd, &st) == 0 && st.st_size > 0 ? size_t(st.st_size) + 1 : 64 * 1024;
    std::unique_ptr<char[]> text(new char[room]);
    size_t used = 0;
    while (true) {
        if (used == room) {
            std::unique_ptr<char[]> more(new char[2 * room]);
            std::memcpy(more.get(), text.get(), used);
            text = std::move(more);
            room *= 2;
        }
        const ssize_t n = read(fd, text.get() + used, room - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            close(fd);
            return unreadable(err);
        }
        if (n == 0) break;
        used += size_t(n);
    }
    close(fd);
    if (!ParseHive(std::string_view(text.get(), used), hive, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

int WriteHiveFile(const std::string& path, const Hive& hive) {
    return WriteImageFileAt(path, WriteHiveText(hive));
}

// The format's pieces, for the importer of .reg files (reg_import.cpp).
bool ReadRegQuoted(std::string_view text, size_t* pos, std::string* out, std::string* why) {
    return ReadQuoted(text, pos, out, why);
}
bool ParseRegValueData(std::string_view text, RegValue* value, std::string* why) {
    return ParseValueData(text, value, why);
}
bool RegUtf8ToUtf16(std::string_view in, std::u16string* out) { return Utf8ToUtf16(in, out); }
std::string_view TrimRegLine(std::string_view line) { return Trim(line); }
bool SameRegName(std::string_view a, std::string_view b) { return SameAscii(a, b); }
bool RegUtf16ToUtf8(std::u16string_view in, std::string* out) { return Utf16ToUtf8(in, out); }

}  // namespace vxsim::detail
