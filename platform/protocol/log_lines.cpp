// The line formats of the journal and the message-box log, shared by both
// implementations of the control interface (the simulated terminal, Win32).
#include <charconv>
#include <cstdio>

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

void AppendJournalLine(const JournalEntry& entry, DWORD time, std::string* out) {
    // Built in one string, numbers written in place: an engine call with the
    // journal on costs little beyond its line's write.
    std::string& line = *out;
    line.reserve(line.size() + entry.library.size() + entry.entry.size() + 24 * entry.args.size() +
                 9 * entry.words.size() + 48);
    char number[24];
    const auto put = [&](auto value) {
        const auto end = std::to_chars(number, number + sizeof number, value).ptr;
        line.append(number, static_cast<size_t>(end - number));
    };
    put(time);
    line += ' ';
    line += entry.library;
    line += ' ';
    line += entry.entry;
    line += '(';
    for (size_t i = 0; i < entry.args.size(); ++i) {
        if (i) line += ", ";
        put(entry.args[i]);
    }
    line += ") = ";
    put(entry.result);
    if (!entry.words.empty()) {
        line += " [";
        for (size_t i = 0; i < entry.words.size(); ++i) {
            if (i) line += ' ';
            // Eight upper-case hex digits, as %08X.
            const uint32_t value = entry.words[i];
            char word[8];
            for (int d = 0; d < 8; ++d) word[d] = "0123456789ABCDEF"[(value >> (28 - 4 * d)) & 15];
            line.append(word, sizeof word);
        }
        line += "]";
    }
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
