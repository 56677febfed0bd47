// The message-box service: every box is recorded in the image's message-box
// log (one line per box: type, caption, text) and answered OK at once, as if
// the user dismissed it.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/afx.h"
#include "platform/control.h"
#include "terminal.h"

namespace vxsim {
namespace {

// Escaping keeps a record on one line with exactly two raw tabs, the ones FormatMessageBoxEntry
// puts between its fields. The backslash is doubled too, so that Unescape can tell a typed
// backslash and t from a real tab. Working byte by byte suits UTF-8, where these four ASCII values
// never occur inside a longer character.
void AppendEscaped(std::u16string_view text, std::string* line) {
    for (char c : ToUtf8(text)) {
        switch (c) {
            case '\\':
                *line += "\\\\";
                break;
            case '\t':
                *line += "\\t";
                break;
            case '\n':
                *line += "\\n";
                break;
            case '\r':
                *line += "\\r";
                break;
            default:
                *line += c;
        }
    }
}

// Reverses AppendEscaped and is strict about it: a raw tab or newline, an unknown escape or a lone
// backslash at the end makes it fail. *text is written only on success.
bool Unescape(std::string_view field, std::u16string* text) {
    std::string utf8;
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c == '\t' || c == '\n') return false;
        if (c != '\\') {
            utf8 += c;
            continue;
        }
        if (++i == field.size()) return false;
        switch (field[i]) {
            case '\\':
                utf8 += '\\';
                break;
            case 't':
                utf8 += '\t';
                break;
            case 'n':
                utf8 += '\n';
                break;
            case 'r':
                utf8 += '\r';
                break;
            default:
                return false;
        }
    }
    *text = ToUtf16(utf8);
    return true;
}

// The framework's box is titled with the application's name, which is the
// name of the module that asks for the box.
std::u16string ModuleTitle(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    std::string name = info.dli_fname;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    // Only the last extension goes, so "/opt/tool.v2.so" gives "tool.v2"; a name whose only dot
    // comes first is kept whole.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return ToUtf16(name);
}

int Show(UINT type, std::u16string caption, LPCWSTR text) {
    MessageBoxEntry box;
    box.type = type;
    box.caption = std::move(caption);
    box.text = text ? text : u"";
    detail::AppendMessageBox(box);
    return IDOK;
}

}  // namespace

std::string FormatMessageBoxEntry(const MessageBoxEntry& entry) {
    char type[16];
    // The fixed width of eight digits puts the first tab at index 10, which ParseMessageBoxEntry
    // relies on.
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
    // With the first tab at index 10, these are exactly eight characters, so the shifts fill 32
    // bits without losing a digit: "00000031" gives 3 * 16 + 1 = 49.
    for (char c : line.substr(2, 8)) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) return false;
        type = type << 4 | UINT(digit);
    }
    // Filled apart from *entry, so a line that fails halfway leaves the caller's entry as it was.
    MessageBoxEntry parsed;
    parsed.type = type;
    if (!Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1), &parsed.caption) ||
        !Unescape(line.substr(tab2 + 1), &parsed.text))
        return false;
    *entry = std::move(parsed);
    return true;
}

}  // namespace vxsim

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT nIDHelp) {
    // The return address has to be taken here, where it lies in the module that asked for the box;
    // ModuleTitle turns it into the caption.
    return vxsim::Show(nType, vxsim::ModuleTitle(__builtin_return_address(0)), lpszText);
}

extern "C" int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    // Only a null caption becomes "Error"; an empty one is recorded empty.
    return vxsim::Show(uType, lpCaption ? lpCaption : u"Error", lpText);
}
