// The platform's wide formatted print (vxvsnwprintf and friends): UTF-16
// format strings, %s taking a UTF-16 string, output cut and never overrun.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text.h"
#include "wide_format.h"

namespace vxsim::detail {
namespace {

// Collects the output: writes into the caller's buffer up to its capacity
// and keeps counting past it, or grows a string.
class Sink {
public:
    // The buffer stays the caller's. The sink never writes a terminator, so the capacity given
    // here must already leave room for one.
    Sink(LPWSTR buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
    explicit Sink(std::u16string* text) : m_text(text) {}

    // Every unit goes through here, so the capacity test in this one place bounds all output. Once
    // the buffer is full, further units are dropped and formatting carries on, which keeps the
    // arguments read in step.
    void Put(WCHAR c) {
        if (m_text) {
            m_text->push_back(c);
        } else if (m_written < m_capacity) {
            m_buffer[m_written++] = c;
        }
        ++m_total;
    }
    void Put(const WCHAR* s, size_t n) {
        for (size_t i = 0; i < n; ++i) Put(s[i]);
    }
    void Repeat(WCHAR c, size_t n) {
        for (size_t i = 0; i < n; ++i) Put(c);
    }
    // Units stored in the buffer, at most the capacity. It stays 0 for a sink that grows a string.
    size_t written() const { return m_written; }

private:
    LPWSTR m_buffer = nullptr;
    size_t m_capacity = 0;
    std::u16string* m_text = nullptr;
    size_t m_written = 0;
    size_t m_total = 0;
};

// What was parsed between the '%' and the length prefix. A precision of -1 means none was given,
// which differs from 0: %d of zero prints "0", while %.0d of zero prints nothing.
struct FormatFields {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
};

// Selects the type va_arg fetches and how far the value is narrowed afterwards. Char, Short and
// Long32 are all fetched as 32-bit ints, since C promotes smaller arguments.
enum class Size { Default, Char, Short, Long32, Long64, Pointer };

// Width is a minimum counted in UTF-16 units: a longer body is written whole. The size comparison
// comes before the subtraction, which would otherwise wrap around.
void PutPadded(Sink& sink, const FormatFields& fields, const std::u16string& body) {
    size_t pad =
        fields.width > 0 && size_t(fields.width) > body.size() ? fields.width - body.size() : 0;
    if (!fields.left) sink.Repeat(u' ', pad);
    sink.Put(body.data(), body.size());
    if (fields.left) sink.Repeat(u' ', pad);
}

// Builds digits, then precision zeros, then the octal mark, then sign and prefix, then zero-fill;
// each step measures what the earlier ones left. For -42 with %06d the digits are "42" and the
// head is "-", so three zeros go in and "-00042" comes out.
void PutInteger(Sink& sink, FormatFields fields, bool negative, uint64_t magnitude, unsigned base,
                bool upper, std::u16string prefix) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string number;
    // Digits come out lowest first, hence the insertion at the front. Zero leaves the string
    // empty, and the next step decides whether it shows.
    for (uint64_t v = magnitude; v != 0; v /= base)
        number.insert(number.begin(), WCHAR(digits[v % base]));
    if (fields.precision < 0 && number.empty()) number = u"0";
    if (fields.precision >= 0 && number.size() < size_t(fields.precision)) {
        number.insert(0, size_t(fields.precision) - number.size(), u'0');
    }
    // The octal mark is a leading zero, added only if precision has not already put one there: %#o
    // of 8 gives "010", and %#.0o of 0 gives "0".
    if (base == 8 && fields.alt && (number.empty() || number[0] != u'0')) number.insert(0, u"0");
    std::u16string sign = negative ? u"-" : fields.plus ? u"+" : fields.space ? u" " : u"";
    std::u16string head = sign + prefix;
    // Zero-fill goes between the sign and the digits, and yields to a
    // precision or to left justification.
    if (fields.zero && !fields.left && fields.precision < 0 && fields.width > 0 &&
        head.size() + number.size() < size_t(fields.width)) {
        number.insert(0, size_t(fields.width) - head.size() - number.size(), u'0');
    }
    PutPadded(sink, fields, head + number);
}

// Converts n bytes in the ANSI code page: the first call asks for the length, the second converts.
// If either fails, each byte becomes the unit of the same value, so the text still prints. The
// result can have fewer units than bytes.
std::u16string Widen(const char* s, size_t n) {
    if (n == 0) return {};
    int units = MultiByteToWideChar(CP_ACP, 0, s, int(n), nullptr, 0);
    std::u16string out(units > 0 ? size_t(units) : 0, u'\0');
    if (units <= 0 || MultiByteToWideChar(CP_ACP, 0, s, int(n), out.data(), units) != units) {
        out.clear();
        for (size_t i = 0; i < n; ++i) out.push_back(WCHAR(static_cast<unsigned char>(s[i])));
    }
    return out;
}

// Walks the format once, copying plain units and parsing each conversion in the order flags,
// width, precision, length, type. Arguments must be fetched in that same order (a '*' width, a '*'
// precision, then the value), and with the right type, or every later one is misread. On reaching
// the switch p stands on the type character, and the loop's own step moves past it.
void Format(Sink& sink, LPCWSTR format, va_list args) {
    static const WCHAR kNull[] = u"(null)";
    for (LPCWSTR p = format; *p; ++p) {
        if (*p != u'%') {
            sink.Put(*p);
            continue;
        }
        ++p;
        FormatFields fields;
        for (;; ++p) {
            if (*p == u'-')
                fields.left = true;
            else if (*p == u'+')
                fields.plus = true;
            else if (*p == u' ')
                fields.space = true;
            else if (*p == u'#')
                fields.alt = true;
            else if (*p == u'0')
                fields.zero = true;
            else
                break;
        }
        if (*p == u'*') {
            int w = va_arg(args, int);
            // A negative '*' width means left justification: -8 acts like the flag '-' with width
            // 8.
            if (w < 0) fields.left = true;
            fields.width = w < 0 ? -w : w;
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9') fields.width = fields.width * 10 + (*p++ - u'0');
        }
        if (*p == u'.') {
            ++p;
            // A '.' with no digits after it counts as precision 0.
            fields.precision = 0;
            if (*p == u'*') {
                int prec = va_arg(args, int);
                // A negative '*' precision counts as none given.
                fields.precision = prec < 0 ? -1 : prec;
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9')
                    fields.precision = fields.precision * 10 + (*p++ - u'0');
            }
        }
        // Lengths as on the platform, where long is 32 bits wide.
        Size size = Size::Default;
        // These two matter only to the character and string conversions; integers go by size
        // alone.
        bool narrow = false, wide = false;
        // Longer prefixes are tested before the shorter ones they begin with: hh before h, ll
        // before l, I64 and I32 before a bare I. Otherwise the rest of the prefix would be taken
        // for the type.
        if (p[0] == u'h' && p[1] == u'h')
            size = Size::Char, narrow = true, p += 2;
        else if (*p == u'h')
            size = Size::Short, narrow = true, ++p;
        else if (p[0] == u'l' && p[1] == u'l')
            size = Size::Long64, p += 2;
        else if (*p == u'l' || *p == u'w')
            size = Size::Long32, wide = true, ++p;
        else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4')
            size = Size::Long64, p += 3;
        else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2')
            size = Size::Long32, p += 3;
        else if (*p == u'I' || *p == u'z' || *p == u't' || *p == u'j')
            size = Size::Pointer, ++p;
        else if (*p == u'L')
            size = Size::Long64, ++p;

        WCHAR type = *p;
        // Leaving the loop here also keeps its step from moving p past the terminator.
        if (!type) break;  // a lone '%' at the end prints nothing
        switch (type) {
            case u'd':
            case u'i': {
                int64_t v;
                if (size == Size::Long64)
                    v = va_arg(args, long long);
                else if (size == Size::Pointer)
                    v = va_arg(args, intptr_t);
                else
                    v = va_arg(args, int);
                // Cuts the promoted int back to its stated size, so %hd of 65535 prints -1.
                if (size == Size::Short) v = short(v);
                if (size == Size::Char) v = static_cast<signed char>(v);
                // Negating as unsigned gives the right magnitude even for the lowest 64-bit value,
                // whose signed negation would overflow.
                uint64_t magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
                PutInteger(sink, fields, v < 0, magnitude, 10, false, u"");
                break;
            }
            case u'u':
            case u'x':
            case u'X':
            case u'o': {
                uint64_t v;
                if (size == Size::Long64)
                    v = va_arg(args, unsigned long long);
                else if (size == Size::Pointer)
                    v = va_arg(args, uintptr_t);
                else
                    v = va_arg(args, unsigned);
                if (size == Size::Short) v = uint16_t(v);
                if (size == Size::Char) v = uint8_t(v);
                unsigned base = type == u'u' ? 10 : type == u'o' ? 8 : 16;
                std::u16string prefix;
                // Zero gets no prefix: %#x of 0 prints "0".
                if (fields.alt && base == 16 && v != 0) prefix = type == u'X' ? u"0X" : u"0x";
                // Unsigned conversions show no sign, so '+' and ' ' are dropped.
                fields.plus = fields.space = false;
                PutInteger(sink, fields, false, v, base, type == u'X', prefix);
                break;
            }
            case u'p': {
                // Pointers print as all their hexadecimal digits.
                FormatFields pointer = fields;
                // Replaces any precision in the format. With 8-byte pointers, 0x1a2b prints as
                // 0000000000001A2B; having a precision also turns zero-fill off, so extra width is
                // filled with spaces.
                pointer.precision = int(2 * sizeof(void*));
                pointer.plus = pointer.space = false;
                PutInteger(sink, pointer, false, uintptr_t(va_arg(args, void*)), 16, true, u"");
                break;
            }
            case u'c':
            case u'C': {
                int v = va_arg(args, int);
                std::u16string body;
                // Plain %c takes a UTF-16 unit and plain %C an 8-bit character; h forces the 8-bit
                // form and l or w the wide one.
                if (narrow || (type == u'C' && !wide)) {
                    char c = char(v);
                    body = Widen(&c, 1);
                } else {
                    body.push_back(WCHAR(v));
                }
                PutPadded(sink, fields, body);
                break;
            }
            case u's':
            case u'S': {
                // In the wide print %s is a UTF-16 string and %S an 8-bit one;
                // h and l choose explicitly.
                bool eightBit = narrow || (type == u'S' && !wide);
                std::u16string body;
                if (eightBit) {
                    const char* s = va_arg(args, const char*);
                    if (!s) {
                        body = kNull;
                    } else {
                        size_t n = 0;
                        while (s[n] && (fields.precision < 0 || n < size_t(fields.precision))) ++n;
                        // Precision has counted bytes up to here, while the padding below counts
                        // the UTF-16 units after conversion.
                        body = Widen(s, n);
                    }
                } else {
                    LPCWSTR s = va_arg(args, LPCWSTR);
                    // Replaced before the length is measured, so precision cuts the placeholder
                    // too: %.3s of null prints "(nu".
                    if (!s) s = kNull;
                    size_t n = 0;
                    while (s[n] && (fields.precision < 0 || n < size_t(fields.precision))) ++n;
                    body.assign(s, n);
                }
                PutPadded(sink, fields, body);
                break;
            }
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
            case u'a':
            case u'A': {
                // Floating point is left to the C library: the parsed fields are rebuilt as a
                // narrow format with any '*' already resolved. snprintf does the padding, so the
                // result goes straight to the sink.
                std::string conversion = "%";
                if (fields.left) conversion += '-';
                if (fields.plus) conversion += '+';
                if (fields.space) conversion += ' ';
                if (fields.alt) conversion += '#';
                if (fields.zero) conversion += '0';
                // Added even when no width was given; the 0 then reads as a zero flag without a
                // width and changes nothing.
                conversion += std::to_string(fields.width);
                if (fields.precision >= 0) conversion += "." + std::to_string(fields.precision);
                char text[512];
                int n;
                // L, ll and I64 all share Long64, so the character before the type is checked:
                // only L means a long double was passed.
                if (size == Size::Long64 && p[-1] == u'L') {
                    conversion += 'L';
                    conversion += char(type);
                    n = std::snprintf(text, sizeof text, conversion.c_str(),
                                      va_arg(args, long double));
                } else {
                    conversion += char(type);
                    n = std::snprintf(text, sizeof text, conversion.c_str(), va_arg(args, double));
                }
                // snprintf returns the length it wanted, which can exceed the array. The clamp
                // keeps the copy to the 511 characters stored, and an error prints nothing.
                size_t len = n < 0 ? 0 : std::min(size_t(n), sizeof text - 1);
                for (size_t i = 0; i < len; ++i) sink.Put(WCHAR(text[i]));
                break;
            }
            case u'n':
                // Writing through the argument is refused; it is only consumed.
                (void)va_arg(args, void*);
                break;
            case u'%':
                sink.Put(u'%');
                break;
            default:
                // An unknown type prints as itself, without its flags or width, and takes no
                // value: %5y gives "y".
                sink.Put(type);
                break;
        }
    }
}

}  // namespace

// Formats into a string with no length limit; a null format gives an empty one. Working on a copy
// leaves the caller's args where they were.
std::u16string FormatWide(LPCWSTR format, va_list args) {
    std::u16string text;
    if (!format) return text;
    Sink sink(&text);
    va_list copy;
    va_copy(copy, args);
    Format(sink, format, copy);
    va_end(copy);
    return text;
}

}  // namespace vxsim::detail

extern "C" {

// Returns the units stored without the terminator, not the length the full text would need. With
// count 4, "hello" leaves "hel" and returns 3, the same as for a text of exactly three units.
int vxvsnwprintf(LPWSTR buffer, size_t count, LPCWSTR format, va_list args) {
    if (!buffer || count == 0) return 0;
    if (!format) {
        buffer[0] = 0;
        return 0;
    }
    // One place is kept for the terminator.
    vxsim::detail::Sink sink(buffer, count - 1);
    va_list copy;
    va_copy(copy, args);
    vxsim::detail::Format(sink, format, copy);
    va_end(copy);
    // At most count - 1 units were stored, so this index lies within the buffer and cut output is
    // terminated too.
    buffer[sink.written()] = 0;
    return int(sink.written());
}

int vxsnwprintf(LPWSTR buffer, size_t count, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = vxvsnwprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

}  // extern "C"
