// The line formats of the journal and the message-box log, shared by both
// implementations of the control interface (the simulated terminal, Win32).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/channel.h"
#include "platform/control.h"

namespace vxsim {
namespace {

// The same escapes as the control channel's (channel.h).
void AppendEscaped(std::u16string_view text, std::string* line) {
    *line += EscapeChannelText(ToUtf8(text));
}

// A field of a log line: the channel's escapes, but raw bytes other than a tab
// or newline pass through.
bool Unescape(std::string_view field, std::u16string* text) {
    std::string utf8;
    if (!UnescapeChannelText(field, &utf8, /*strict=*/false)) return false;
    *text = ToUtf16(utf8);
    return true;
}

}  // namespace

std::string FormatJournalEntry(const JournalEntry& entry) {
    std::string line;
    AppendJournalLine(entry, entry.time, &line);
    return line;
}

namespace {

// Decimal numbers written in place, eight digits at a time from the low end:
// each group of eight is four independent pairs from a table, so a pointer's
// fifteen digits cost a few multiplications rather than a chain of them.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void PutPair(uint32_t value, char* at) { std::memcpy(at, kDigitPairs + 2 * value, 2); }

// Eight digits of value (below 10^8), leading zeros included, ending at end.
void PutEightDigits(uint32_t value, char* end) {
    const uint32_t high = value / 10000, low = value % 10000;
    PutPair(low % 100, end - 2);
    PutPair(low / 100, end - 4);
    PutPair(high % 100, end - 6);
    PutPair(high / 100, end - 8);
}

// How many decimal digits value has: from its bit length, one power of ten
// to compare with.
int DecimalDigits(uint64_t value) {
    static constexpr uint64_t kPowers[20] = {1,
                                             10,
                                             100,
                                             1000,
                                             10000,
                                             100000,
                                             1000000,
                                             10000000,
                                             100000000,
                                             1000000000,
                                             10000000000,
                                             100000000000,
                                             1000000000000,
                                             10000000000000,
                                             100000000000000,
                                             1000000000000000,
                                             10000000000000000,
                                             100000000000000000,
                                             1000000000000000000,
                                             10000000000000000000u};
    const int bits = 64 - __builtin_clzll(value | 1);
    const int guess = (bits * 1233) >> 12;  // 1233 / 4096 is log10(2), a hair less
    return guess + (value >= kPowers[guess]) + (value == 0);
}

// The digits of value written at out, from the last; answers the end.
char* PutUnsigned(uint64_t value, char* out) {
    char* const end = out + DecimalDigits(value);
    char* at = end;
    while (value >= 100000000) {
        const uint64_t rest = value / 100000000;
        PutEightDigits(static_cast<uint32_t>(value - rest * 100000000), at);
        at -= 8;
        value = rest;
    }
    uint32_t small = static_cast<uint32_t>(value);
    while (small >= 100) {
        at -= 2;
        PutPair(small % 100, at);
        small /= 100;
    }
    if (small >= 10)
        PutPair(small, at - 2);
    else
        at[-1] = static_cast<char>('0' + small);
    return end;
}

char* PutSigned(int64_t value, char* out) {
    if (value >= 0) return PutUnsigned(static_cast<uint64_t>(value), out);
    *out++ = '-';
    return PutUnsigned(0 - static_cast<uint64_t>(value), out);
}

char* PutText(std::string_view text, char* out) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The room the longest line these fields can give takes: a number at most
// 20 characters, a word 9 with its space.
size_t JournalLineRoom(const JournalEntry& entry) {
    return entry.library.size() + entry.entry.size() + 22 * entry.args.size() +
           9 * entry.words.size() + 48;
}

// The line written at p, which has that room; answers its end.
char* PutJournalLine(const JournalEntry& entry, DWORD time, char* p) {
    p = PutUnsigned(time, p);
    *p++ = ' ';
    p = PutText(entry.library, p);
    *p++ = ' ';
    p = PutText(entry.entry, p);
    *p++ = '(';
    for (size_t i = 0; i < entry.args.size(); ++i) {
        if (i) {
            p[0] = ',';
            p[1] = ' ';
            p += 2;
        }
        p = PutSigned(entry.args[i], p);
    }
    p = PutText(") = ", p);
    p = PutSigned(entry.result, p);
    if (!entry.words.empty()) {
        p = PutText(" [", p);
        for (size_t i = 0; i < entry.words.size(); ++i) {
            if (i) *p++ = ' ';
            // Eight upper-case hex digits, as %08X.
            const uint32_t value = entry.words[i];
            for (int d = 0; d < 8; ++d) p[d] = "0123456789ABCDEF"[(value >> (28 - 4 * d)) & 15];
            p += 8;
        }
        *p++ = ']';
    }
    return p;
}

}  // namespace

void AppendJournalLine(const JournalEntry& entry, DWORD time, std::string* out) {
    // Written in place, a common line on the stack and appended in one copy,
    // a longer one in room made for it at the end of the string: an engine
    // call with the journal on costs little beyond its line's write.
    std::string& line = *out;
    const size_t room = JournalLineRoom(entry);
    char stack[256];
    if (room <= sizeof stack) {
        line.append(stack, static_cast<size_t>(PutJournalLine(entry, time, stack) - stack));
        return;
    }
    const size_t at = line.size();
    line.resize(at + room);
    char* const begin = &line[at];
    line.resize(at + static_cast<size_t>(PutJournalLine(entry, time, begin) - begin));
}

std::string FormatMessageBoxEntry(const MessageBoxEntry& entry) {
    char type[16];
    std::snprintf(type, sizeof type, "0x%08X", entry.type);
    std::string line = type;
    line += '\t';
    AppendEscaped(entry.caption, &line);
    line += '\t';
    AppendEscaped(entry.text, &line);
    return line;
}

bool ParseMessageBoxEntry(std::string_view line, MessageBoxEntry* entry) {
    size_t tab1 = line.find('\t');
    if (tab1 != 10 || line.compare(0, 2, "0x") != 0) return false;
    size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return false;
    UINT type = 0;
    for (char c : line.substr(2, 8)) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) return false;
        type = type << 4 | UINT(digit);
    }
    MessageBoxEntry parsed;
    parsed.type = type;
    if (!Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1), &parsed.caption) ||
        !Unescape(line.substr(tab2 + 1), &parsed.text))
        return false;
    *entry = std::move(parsed);
    return true;
}

}  // namespace vxsim
