// The journal's line format, shared by both implementations of the control
// interface (the simulated terminal and Win32).
#include <cstdio>

#include "platform/control.h"

namespace vxsim {

std::string FormatJournalEntry(const JournalEntry& entry) {
    std::string line = entry.library + " " + entry.entry + "(";
    for (size_t i = 0; i < entry.args.size(); ++i) {
        if (i) line += ", ";
        line += std::to_string(entry.args[i]);
    }
    line += ") = " + std::to_string(entry.result);
    if (!entry.words.empty()) {
        line += " [";
        char word[16];
        for (size_t i = 0; i < entry.words.size(); ++i) {
            std::snprintf(word, sizeof word, i ? " %08X" : "%08X", entry.words[i]);
            line += word;
        }
        line += "]";
    }
    return line;
}

}  // namespace vxsim
