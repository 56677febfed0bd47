// Code-page conversions through iconv (the profile's ANSI code page and
// UTF-8), UTF-16 string helpers, and the control interface's UTF-8 codec.
#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/control.h"
#include "platform/sysinfo.h"
#include "platform/text.h"
#include "relay.h"
#include "terminal.h"

namespace vxsim {
namespace {

// Naming the byte order keeps iconv from writing a byte order mark, and it matches AppendUnit and
// the byte pairs that the two conversion calls put together and take apart.
constexpr char kUtf16[] = "UTF-16LE";
constexpr char16_t kReplacement = 0xFFFD;

// Turns the two symbolic pages into the number the profile holds; another page passes through
// unchanged. The lock covers just the read of the profile and is released before a conversion
// starts.
UINT ResolveCodePage(UINT codePage) {
    // The terminals have one 8-bit code page: the OEM page is the ANSI page.
    if (codePage == CP_ACP || codePage == CP_OEMCP) {
        std::lock_guard<std::recursive_mutex> lock(detail::Lock());
        return detail::Terminal().profile.ansiCodePage;
    }
    return codePage;
}

// Builds the name iconv_open is given: 1252 becomes "CP1252". A number iconv has no converter for
// is not caught here; it shows as Converter::ok() being false, which callers answer with
// ERROR_INVALID_PARAMETER.
std::string IconvName(UINT codePage) {
    switch (codePage) {
        case CP_UTF8:
            return "UTF-8";
        case 20127:
            return "ASCII";
        case 28591:
            return "ISO-8859-1";
        default:
            return "CP" + std::to_string(codePage);
    }
}

// Pages whose bytes 0x00 to 0x7F are ASCII.
bool AsciiCompatible(UINT codePage) {
    switch (codePage) {
        case CP_UTF8:
        case 20127:
        case 28591:
        case 874:
        case 932:
        case 936:
        case 949:
        case 950:
            return true;
        default:
            // The Windows pages 1250 to 1258. A page left out of this function still converts
            // through iconv, so a missing entry costs time, while a wrong one would give wrong
            // text.
            return codePage >= 1250 && codePage <= 1258;
    }
}

bool IsAscii(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// One conversion descriptor for one call; closed on every way out.
class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : m_cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(m_cd);
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return m_cd != iconv_t(-1); }

    // Converts as much as it can: answers 0 on success, EILSEQ for an
    // unconvertible or invalid sequence at *in, EINVAL for a cut one.
    int Run(const char** in, size_t* inLeft, std::string* out) {
        while (*inLeft > 0) {
            char buffer[1024];
            char* to = buffer;
            size_t toLeft = sizeof buffer;
            // iconv takes a pointer to non-const input but only reads through it.
            char* from = const_cast<char*>(*in);
            size_t r = iconv(m_cd, &from, inLeft, &to, &toLeft);
            *in = from;
            // iconv moves its pointers even when it stops early, so what was converted before a
            // bad sequence is kept, and *in points at that sequence for the caller to handle.
            out->append(buffer, size_t(to - buffer));
            // E2BIG only means the 1024-byte buffer is full: it has just been emptied into *out,
            // and the loop goes on with the rest of the input.
            if (r == size_t(-1) && errno != E2BIG) return errno;
        }
        return 0;
    }

private:
    iconv_t m_cd;
};

// Low byte first, as kUtf16 says: U+20AC is stored as AC 20.
void AppendUnit(std::string* out, char16_t unit) {
    out->push_back(char(unit & 0xFF));
    out->push_back(char(unit >> 8));
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Decodes one code point at a time and writes it in one to four bytes. A surrogate without its
// partner becomes U+FFFD, so the result is well-formed UTF-8 for any input.
std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(char16_t(c)) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The ++i consumes the low half, so the loop does not see it again.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (IsHighSurrogate(char16_t(c)) || IsLowSurrogate(char16_t(c))) {
            c = kReplacement;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // U+20AC is split into 4, 6 and 6 bits and comes out as E2 82 AC.
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Decodes strictly: cut sequences, overlong forms, encoded surrogates and values above 0x10FFFF
// each give U+FFFD, and decoding goes on behind them. It needs neither iconv nor a code page.
std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell how many continuation bytes follow; -1 marks a byte that
        // cannot start a sequence, such as a stray 0x82.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0   ? b
                     : extra == 1 ? (b & 0x1F)
                     : extra == 2 ? (b & 0x0F)
                                  : (b & 0x07);
        bool valid = extra >= 0;
        size_t n = 1;
        if (valid) {
            for (int k = 1; k <= extra; ++k) {
                if (i + size_t(k) >= text.size() ||
                    (static_cast<unsigned char>(text[i + size_t(k)]) & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                c = (c << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
                ++n;
            }
        }
        // The smallest value each length may encode. C0 80 decodes to 0 in two bytes, below 0x80,
        // and is refused as overlong.
        static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // The test of valid must come first: extra may be -1 here and would index before the
        // table.
        if (!valid || c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(kReplacement);
            // A complete sequence with a forbidden value is skipped whole and gives one U+FFFD. A
            // broken one gives up only its first byte, so that a good character right behind it is
            // not lost: E2 82 at the end of the text gives two U+FFFD.
            i += valid ? n : 1;
            continue;
        }
        if (c >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += n;
    }
    return out;
}

}  // namespace vxsim

using namespace vxsim;

extern "C" {

// Answers the number of UTF-16 units, or 0 with the last error set. With cchWideChar 0 it only
// counts. A length of -1 takes in the terminator, so "ABC" answers 4; with an explicit length no
// terminator is added. dwFlags has no effect on the conversion.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    VX_RELAY(MultiByteToWideChar, "d u x h d h d", CodePage, dwFlags, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    const UINT codePage = ResolveCodePage(CodePage);
    // Plain ASCII text reads the same in every page the terminals use, and it
    // is most of what is converted (function names, registry names): it needs
    // no converter.
    if (AsciiCompatible(codePage) && IsAscii(lpMultiByteStr, length)) {
        // The answer is an int, so a longer result could not be told.
        if (length > size_t(INT_MAX)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (cchWideChar == 0) return int(length);
        if (length > size_t(cchWideChar)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        for (size_t i = 0; i < length; ++i) lpWideCharStr[i] = char16_t(uint8_t(lpMultiByteStr[i]));
        return int(length);
    }
    Converter converter(kUtf16, IconvName(codePage));
    if (!converter.ok()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // An invalid or cut sequence becomes U+FFFD and the conversion goes on.
    std::string out;
    const char* in = lpMultiByteStr;
    size_t left = length;
    // Each pass converts up to the next bad sequence and puts U+FFFD in its place. In UTF-8 the
    // bytes 41 FF 42 give 0041 FFFD 0042.
    while (left > 0) {
        int r = converter.Run(&in, &left, &out);
        if (r == 0) break;
        AppendUnit(&out, kReplacement);
        // Only one byte is dropped, since the next may start a good character. For a sequence cut
        // off by the end of the input, a single U+FFFD stands for the whole remainder.
        if (r == EILSEQ) {
            ++in;
            --left;
        } else {
            break;
        }
    }
    size_t units = out.size() / 2;
    if (units > size_t(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cchWideChar == 0) return int(units);
    // A destination too small is refused and left as it was.
    if (units > size_t(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < units; ++i) {
        lpWideCharStr[i] = char16_t(uint8_t(out[2 * i]) | (uint8_t(out[2 * i + 1]) << 8));
    }
    return int(units);
}

// Mirrors MultiByteToWideChar: it answers a byte count, only counts when cbMultiByte is 0, and
// includes the terminator when the length is -1. The whole result is built in memory first, so a
// buffer that is too small is left untouched.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               BOOL* lpUsedDefaultChar) {
    VX_RELAY(WideCharToMultiByte, "d u x h d h d h h", CodePage, dwFlags, lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte, lpDefaultChar, lpUsedDefaultChar);
    // Resolved before the arguments are checked, because UTF-8 refuses both default-character
    // arguments, and the ANSI page may itself resolve to UTF-8.
    UINT codePage = ResolveCodePage(CodePage);
    bool utf8 = codePage == CP_UTF8;
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) || (utf8 && (lpDefaultChar || lpUsedDefaultChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = cchWideChar == -1 ? vxwcslen(lpWideCharStr) + 1 : size_t(cchWideChar);
    Converter converter(IconvName(codePage), kUtf16);
    if (!converter.ok()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The input is handed to iconv as little-endian bytes.
    std::string bytes;
    bytes.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) AppendUnit(&bytes, lpWideCharStr[i]);

    // UTF-8 writes U+FFFD for a lone surrogate; an 8-bit page writes the
    // default character for what it cannot show.
    const std::string fallback =
        utf8 ? std::string("\xEF\xBF\xBD") : std::string(1, lpDefaultChar ? *lpDefaultChar : '?');
    bool usedDefault = false;
    std::string out;
    const char* in = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        int r = converter.Run(&in, &left, &out);
        if (r == 0) break;
        out += fallback;
        usedDefault = true;
        // A surrogate pair the page cannot show is one character.
        size_t skip = 2;
        // in stands at the unit that failed. U+1F600 in page 1252 therefore gives one default
        // character, not two.
        if (r == EILSEQ && left >= 4) {
            char16_t first = char16_t(uint8_t(in[0]) | (uint8_t(in[1]) << 8));
            char16_t second = char16_t(uint8_t(in[2]) | (uint8_t(in[3]) << 8));
            if (IsHighSurrogate(first) && IsLowSurrogate(second)) skip = 4;
        }
        // Input that ends inside a character has already been answered by the fallback above, and
        // nothing is left to convert after it.
        if (r != EILSEQ || left < skip) break;
        in += skip;
        left -= skip;
    }
    // Set before the size checks, so a call that only counts, or whose buffer is too small, learns
    // it too.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (out.size() > size_t(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cbMultiByte == 0) return int(out.size());
    if (out.size() > size_t(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return int(out.size());
}

size_t vxwcslen(LPCWSTR s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// The test looks at the unit just copied, so the terminator is copied as well. dst needs room for
// it.
LPWSTR vxwcscpy(LPWSTR dst, LPCWSTR src) {
    size_t i = 0;
    do {
        dst[i] = src[i];
    } while (src[i++]);
    return dst;
}

// dst must already be terminated and have room for both texts. The two must not overlap: the first
// unit copied replaces the terminator of dst.
LPWSTR vxwcscat(LPWSTR dst, LPCWSTR src) {
    vxwcscpy(dst + vxwcslen(dst), src);
    return dst;
}

// Compares by UTF-16 unit, not by code point or language, and answers exactly -1, 0 or 1. A text
// that is the beginning of the other sorts first, as its terminator is the smaller unit.
int vxwcscmp(LPCWSTR a, LPCWSTR b) {
    while (*a && *a == *b) ++a, ++b;
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

// Folds ASCII letters only, as the platform's C locale does.
int vxwcsicmp(LPCWSTR a, LPCWSTR b) {
    // Folding goes to lower case, which decides the order against the characters between the
    // cases: "Z" sorts after "_".
    auto fold = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c + 32) : c; };
    while (*a && fold(*a) == fold(*b)) ++a, ++b;
    WCHAR x = fold(*a), y = fold(*b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Tries each position in turn. The inner loop cannot run past the haystack, because its terminator
// never equals a needle unit that is not 0. An empty needle matches at the start.
LPCWSTR vxwcsstr(LPCWSTR haystack, LPCWSTR needle) {
    if (!*needle) return haystack;
    for (; *haystack; ++haystack) {
        size_t i = 0;
        while (needle[i] && haystack[i] == needle[i]) ++i;
        if (!needle[i]) return haystack;
    }
    return nullptr;
}

// Reads white space, a sign, an optional 0x and then hex digits up to the first other character;
// text without digits gives 0.
unsigned long vxwcstoul16(LPCWSTR s) {
    auto digit = [](WCHAR c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    while (*s == u' ' || (*s >= u'\t' && *s <= u'\r')) ++s;
    bool negative = false;
    if (*s == u'+' || *s == u'-') negative = *s++ == u'-';
    // The prefix is skipped only when a hex digit follows; otherwise "0x" reads as the number 0
    // and stops at the x.
    if (s[0] == u'0' && (s[1] == u'x' || s[1] == u'X') && digit(s[2]) >= 0) s += 2;
    // The terminal's unsigned long has 32 bits: a larger number gives its
    // largest value, and a negated one wraps within 32 bits, as there.
    const uint32_t kMax = 0xFFFFFFFFu;
    uint32_t value = 0;
    bool overflow = false;
    for (int d; (d = digit(*s)) >= 0; ++s) {
        // Tests before multiplying whether value * 16 + d would pass 32 bits: 0x0FFFFFFF followed
        // by F still fits, 0x10000000 followed by 0 does not. The loop runs on, but the flag
        // decides the answer.
        if (value > (kMax - unsigned(d)) / 16) overflow = true;
        value = value * 16 + unsigned(d);
    }
    // Overflow comes before the sign, so a negative number that is too large also gives
    // 0xFFFFFFFF. "-1" gives the same value by wrapping.
    if (overflow) return kMax;
    return negative ? uint32_t(0u - value) : value;
}

}  // extern "C"
