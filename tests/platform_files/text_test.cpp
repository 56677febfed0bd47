// Text services of the platform: code-page conversions, the wide formatted
// print and the framework's string and array classes.
#include <climits>
#include <cstdarg>

#include "platform/afx.h"
#include "platform/control.h"
#include "vx_test.h"

namespace {

class TextTest : public vxtest::EmptyTerminalTest {
protected:
    // Changes one field in a copy of the current profile and hands the whole back, so the other
    // settings stay as they were. Later conversions with CP_ACP use the new page.
    void SetCodePage(UINT codePage) {
        vxsim::Profile profile = vxsim::CurrentProfile();
        profile.ansiCodePage = codePage;
        vxsim::UpdateProfile(profile);
    }
};

// Asks for the size first, then converts into a string of that size; both calls must give the same
// count. The length is passed explicitly, so zeros inside the text survive and no terminator is
// added. EXPECT is used because ASSERT cannot leave a function that returns a value.
std::u16string Widen(UINT codePage, const std::string& bytes) {
    int n = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    EXPECT_EQ(n, MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), out.data(), n));
    return out;
}

// The reverse of Widen, with the same two calls. No flag is requested, so a character replaced by
// the default one shows up only in the result.
std::string Narrow(UINT codePage, const std::u16string& text) {
    int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(size_t(n), '\0');
    EXPECT_EQ(n, WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), n,
                                     nullptr, nullptr));
    return out;
}

TEST_F(TextTest, CodePagesConvertBothWays) {
    struct Case {
        UINT ansi;  // the profile's ANSI code page, used by CP_ACP
        UINT codePage;
        std::string bytes;
        std::u16string text;
    } const cases[] = {
        {1252, CP_ACP, "SE4500", u"SE4500"},
        {1252, CP_ACP, "\x80 caf\xE9", u"\u20AC caf\u00E9"},
        {1251, CP_ACP, "\xC0\xE1", u"\u0410\u0431"},
        {932, CP_ACP, "\x93\xFA\x96\x7B", u"\u65E5\u672C"},
        {1252, CP_UTF8, "\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u20AC\U0001F600"},
        {1252, CP_ACP, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    // Each pair must survive both directions. In the UTF-8 case, three bytes give one unit and
    // four bytes give a surrogate pair, so 7 bytes become 3 units and return as 7 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        SetCodePage(c.ansi);
        EXPECT_EQ(c.text, Widen(c.codePage, c.bytes));
        EXPECT_EQ(c.bytes, Narrow(c.codePage, c.text));
    }
}

TEST_F(TextTest, ConversionSizesAndFailures) {
    // -1 takes the terminator along; a size of 0 asks the size needed.
    EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0));
    WCHAR wide[8];
    // The filler marks untouched cells, so the checks can tell a written zero from no write at
    // all.
    std::fill(std::begin(wide), std::end(wide), WCHAR(0xbdbd));
    EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "abc", -1, wide, 8));
    EXPECT_EQ(u"abc", std::u16string(wide));

    // Too small a destination fails and writes nothing.
    std::fill(std::begin(wide), std::end(wide), WCHAR(0xbdbd));
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abcdef", 6, wide, 3));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(0xbdbd, wide[0]);
    char narrow[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, u"abcdef", 6, narrow, 3, nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ('x', narrow[0]);

    // A null source with a length is an invalid parameter, while a length of 0 also returns 0 even
    // with a good source.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 8));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 8));

    // What the page cannot show becomes the default character.
    BOOL used = FALSE;
    // With an explicit length the call writes three bytes and no terminator; the zeros set here
    // end the string for EXPECT_STREQ.
    char out[8] = {};
    EXPECT_EQ(3, WideCharToMultiByte(CP_ACP, 0, u"a\u65E5b", 3, out, 8, nullptr, &used));
    EXPECT_STREQ("a?b", out);
    EXPECT_TRUE(used);
    // The emoji takes two units, so 4 units go in, but the pair gives one "#" and 3 bytes come
    // out.
    EXPECT_EQ(3, WideCharToMultiByte(CP_ACP, 0, u"a\U0001F600b", 4, out, 8, "#", &used));
    EXPECT_EQ("a#b", std::string(out, 3));
    // Invalid UTF-8 becomes U+FFFD instead of failing.
    EXPECT_EQ(u"a\uFFFDb", Widen(CP_UTF8,
                                 "a\xFF"
                                 "b"));
}

// Formats into 128 units, terminator included, and checks that the returned count is the length of
// the stored text. The arguments must match the format, as nothing checks their types here.
std::u16string Print(const char16_t* format, ...) {
    WCHAR buf[128];
    va_list args;
    va_start(args, format);
    int n = vxvsnwprintf(buf, 128, format, args);
    va_end(args);
    EXPECT_EQ(n, int(vxwcslen(buf)));
    return buf;
}

TEST_F(TextTest, WidePrintFormats) {
    // The variable gives the null a string pointer type when it passes through the variable
    // arguments.
    const char16_t* null = nullptr;
    struct Case {
        std::u16string got, expected;
    } const cases[] = {
        {Print(u"[WRAPPER]%s", u"OPEN : [\\x.exe]\r\n"), u"[WRAPPER]OPEN : [\\x.exe]\r\n"},
        {Print(u"%s|%ls|%hs", null, u"w", "narrow"), u"(null)|w|narrow"},
        {Print(u"%d %i %d %u", 42, -7, INT_MIN, 4294967295u), u"42 -7 -2147483648 4294967295"},
        {Print(u"0x%02X 0x%02X %x %X", 3, 0xD0, 0xbeefu, 0xbeefu), u"0x03 0xD0 beef BEEF"},
        {Print(u"[%5d][%-5d][%05d][%05d]", 42, 42, 42, -42), u"[   42][42   ][00042][-0042]"},
        {Print(u"[%08X][%x]", 0x1A2Bu, -1), u"[00001A2B][ffffffff]"},
        {Print(u"[%4s][%-4s][%.2s]", u"ab", u"ab", u"abc"), u"[  ab][ab  ][ab]"},
        {Print(u"%c%c 100%%", u'O', u'K'), u"OK 100%"},
        {Print(u"%ld %lu %lld", -5, 7u, -9000000000ll), u"-5 7 -9000000000"},
        {Print(u"[%*d][%.3d]", 4, 7, 7), u"[   7][007]"},
        {Print(u"%s=%d", u"Scanner", 3), u"Scanner=3"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.got);
}

TEST_F(TextTest, WidePrintCutsAndNeverOverruns) {
    WCHAR buf[12];
    std::fill(std::begin(buf), std::end(buf), WCHAR(0xbdbd));
    // The size counts the terminator: 5 leaves room for "abcd". The result is the 4 characters
    // stored, not the 12 of the full text as with the standard snprintf.
    EXPECT_EQ(4, vxsnwprintf(buf, 5, u"%s-%d", u"abcdef", 12345));
    EXPECT_EQ(u"abcd", std::u16string(buf));
    for (size_t i = 5; i < 12; ++i) EXPECT_EQ(0xbdbd, buf[i]);

    std::fill(std::begin(buf), std::end(buf), WCHAR(0xbdbd));
    // With size 0 not even a terminator is written; with size 1 the terminator is all that fits.
    EXPECT_EQ(0, vxsnwprintf(buf, 0, u"abc"));
    EXPECT_EQ(0xbdbd, buf[0]);
    EXPECT_EQ(0, vxsnwprintf(buf, 1, u"abc"));
    EXPECT_EQ(0, buf[0]);
    // A lone "%" at the end of the format prints nothing and is not counted.
    EXPECT_EQ(3, vxsnwprintf(buf, 12, u"abc%"));

    CString s;
    s.Format(u"%s:%04d", u"a long enough text to exceed any small buffer", 7);
    EXPECT_EQ(CString(u"a long enough text to exceed any small buffer:0007"), s.GetString());
}

// wcstoul with base 16 as on the terminal, whose unsigned long has 32 bits
// (as on Windows): a larger number saturates and a negated one wraps there.
TEST_F(TextTest, HexNumbersReadAsThirtyTwoBitUnsignedLong) {
    // The host's unsigned long may be wider, so the values also check that nothing goes past 32
    // bits. "-0x10" wraps to 0x100000000 - 0x10 = 0xFFFFFFF0, while "-100000000" saturates at
    // 0xFFFFFFFF and is not negated afterwards.
    const struct {
        const char16_t* text;
        unsigned long value;
    } cases[] = {
        {u"1A", 0x1A},         {u"0x1a", 0x1A},           {u" \t1A", 0x1A},
        {u"+5", 5},            {u"G", 0},                 {u"", 0},
        {u"0x", 0},            {u"FFFFFFFF", 0xFFFFFFFF}, {u"100000000", 0xFFFFFFFF},
        {u"-1", 0xFFFFFFFF},   {u"-0x10", 0xFFFFFFF0},    {u"-100000000", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vxsim::ToUtf8(c.text));
        EXPECT_EQ(c.value, vxwcstoul16(c.text));
    }
}

TEST_F(TextTest, StringAndArrayClasses) {
    CString s(u" \t SE4500\r\n");
    s.Trim();
    EXPECT_EQ(u"SE4500", std::u16string(s));
    EXPECT_EQ(2, s.Find(u"45"));
    EXPECT_EQ(-1, s.Find(u"x"));
    EXPECT_EQ(u"SE", std::u16string(s.Left(2)));
    EXPECT_EQ(u"00", std::u16string(s.Right(2)));
    EXPECT_EQ(u"4500", std::u16string(s.Mid(2, 99)));  // clipped, not overrun
    EXPECT_EQ(u"", std::u16string(s.Mid(99)));
    CString path(u"\\Program Files\\Demo\\demo.exe");
    // Adding 1 to the position of the last backslash keeps that backslash in the folder part.
    EXPECT_EQ(u"\\Program Files\\Demo\\", std::u16string(path.Left(path.ReverseFind(u'\\') + 1)));
    EXPECT_EQ(u"", std::u16string(CString(nullptr)));
    // The source points into the string's own text, so the assignment must not release or
    // overwrite that text before it has been copied.
    s = s.GetString() + 2;  // assignment from its own text
    EXPECT_EQ(u"4500", std::u16string(s));
    EXPECT_EQ(u"4500!", std::u16string(s + u"!"));

    CDWordArray a;
    EXPECT_EQ(0, a.Add(0xD0));
    EXPECT_EQ(1, a.Add(0x75));
    EXPECT_EQ(2, a.Add(0x76));
    // Later elements move down: 0x75 goes from index 1 to 0, and 0x76 from 2 to 1.
    a.RemoveAt(0);
    EXPECT_EQ(2, a.GetSize());
    EXPECT_EQ(0x75u, a[0]);
    // An index past the end reads as 0 instead of failing.
    EXPECT_EQ(0u, a.GetAt(5));
    CDWordArray b;
    // The copy has its own elements, so emptying the source leaves 0x76 at index 1 of b.
    b.Copy(a);
    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(0x76u, b.GetAt(1));
}

}  // namespace
