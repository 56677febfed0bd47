// The relay trace as vxterm shows it: options and folded lines.
#include "relay_view.h"

#include <sstream>

namespace vxterm {

vxsim::RelayMode RelayOption(const Args& args) {
    if (args.Has(kRelayAllFlag)) return vxsim::RelayMode::All;
    if (args.Has(kRelayFlag)) return vxsim::RelayMode::Modules;
    return vxsim::RelayMode::Off;
}

namespace {

struct Fields {
    std::string seq, time, thread, module, function;
    bool poll = false;
};

// "#12 600+1 256 VX_BarcodeWrapper.dll PeekMessageW(...) = FALSE err=0".
bool Split(const std::string& line, Fields* f) {
    std::istringstream in(line);
    std::string call;
    if (!(in >> f->seq >> f->time >> f->thread >> f->module >> call)) return false;
    f->function = call.substr(0, call.find('('));
    f->poll = f->function == "GetTickCount" ||
              (f->function == "PeekMessageW" && line.find(") = FALSE err=") != std::string::npos);
    return true;
}

// The end of a call: start plus elapsed.
std::string End(const std::string& time) {
    const size_t plus = time.find('+');
    if (plus == std::string::npos) return time;
    return std::to_string(std::stoul(time.substr(0, plus)) + std::stoul(time.substr(plus + 1)));
}

}  // namespace

std::vector<std::string> FoldPolls(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < lines.size()) {
        Fields first;
        if (!Split(lines[i], &first) || !first.poll) {
            out.push_back(lines[i++]);
            continue;
        }
        size_t j = i;
        Fields last = first, next;
        while (j + 1 < lines.size() && Split(lines[j + 1], &next) && next.poll &&
               next.thread == first.thread && next.module == first.module) {
            last = next;
            ++j;
        }
        if (j - i + 1 < 3) {
            for (; i <= j; ++i) out.push_back(lines[i]);
            continue;
        }
        out.push_back(first.seq + ".." + last.seq + " " +
                      first.time.substr(0, first.time.find('+')) + ".." + End(last.time) + " " +
                      first.thread + " " + first.module + " polled " + std::to_string(j - i + 1) +
                      " times (GetTickCount, PeekMessageW = FALSE)");
        i = j + 1;
    }
    return out;
}

std::vector<std::string> TakeRelayLines() {
    // Calls are taken by their running number, so that the terminal trimming
    // its oldest ones never loses a step's calls; the calls of another
    // terminal (a restart numbers from 1 again) start over.
    static uint64_t s_taken = 0;
    const std::vector<vxsim::RelayEntry> calls = vxsim::Relay();
    if (!calls.empty() && calls.back().seq < s_taken) s_taken = 0;
    std::vector<std::string> lines;
    for (const vxsim::RelayEntry& entry : calls) {
        if (entry.seq <= s_taken) continue;
        lines.push_back(vxsim::FormatRelayEntry(entry));
        s_taken = entry.seq;
    }
    return FoldPolls(lines);
}

}  // namespace vxterm
