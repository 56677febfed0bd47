// Fuzzes the control channel's request parser with any line. An error is one
// line of text; an accepted line is no longer than the channel's limit (with
// its "\r" left aside); an accepted request is well-formed (a code 1..254, a
// wait of at most 60000 ms, an absolute path, a one-word symbology of the
// library's list, a text and a path without a raw control character but what
// their escapes stand for) and, written out again, parses to the same request.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/channel.h"

namespace {

void Broken(const char* what, const std::string& line) {
    std::fprintf(stderr, "invariant broken: %s for %zu bytes\n", what, line.size());
    std::abort();
}

std::string Written(const vxsim::ChannelRequest& r) {
    using Kind = vxsim::ChannelRequest::Kind;
    switch (r.kind) {
        case Kind::Hello:
            return "hello";
        case Kind::Keys:
            return "keys";
        case Kind::Clear:
            return "clear";
        case Kind::Identity:
            return "identity";
        case Kind::Yield:
            return "yield";
        case Kind::View:
            return "view";
        case Kind::Press:
            return "press " + std::to_string(r.code);
        case Kind::Release:
            return "release " + std::to_string(r.code);
        case Kind::Idle:
            return "idle " + std::to_string(r.code);
        case Kind::Picture:
            return "picture " + vxsim::EscapeChannelText(r.path);
        case Kind::Show:
            return "show " + r.symbology + " " + vxsim::EscapeChannelText(r.text);
    }
    return {};
}

// Line ends and tabs come from escapes; no other control character passes.
bool HasRawControl(const std::string& text) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\r' && c != '\t') || u == 0x7F) return true;
    }
    return false;
}

bool Same(const vxsim::ChannelRequest& a, const vxsim::ChannelRequest& b) {
    return a.kind == b.kind && a.code == b.code && a.path == b.path && a.symbology == b.symbology &&
           a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    vxsim::ChannelRequest request;
    std::string error;
    if (!vxsim::ParseChannelRequest(line, &request, &error)) {
        if (error.empty() || error.find('\n') != std::string::npos) Broken("error line", line);
        return 0;
    }
    const size_t length = !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
    if (length > vxsim::kChannelMaxLine) Broken("line over the channel's limit", line);
    using Kind = vxsim::ChannelRequest::Kind;
    if ((request.kind == Kind::Press || request.kind == Kind::Release) &&
        (request.code < 1 || request.code > 254))
        Broken("key code", line);
    if (request.kind == Kind::Idle && request.code > 60000) Broken("idle time", line);
    if (request.kind == Kind::Picture && (request.path.empty() || request.path[0] != '/'))
        Broken("picture path", line);
    if (HasRawControl(request.path) || HasRawControl(request.text))
        Broken("raw control character in a text", line);
    if (request.kind == Kind::Show) {
        if (request.symbology.empty() || request.text.empty()) Broken("show fields", line);
        if (!vxsim::IsSymbologyName(request.symbology)) Broken("symbology not in the list", line);
        for (char c : request.symbology)
            if (c == ' ') Broken("symbology word", line);
    }
    vxsim::ChannelRequest again;
    const std::string written = Written(request);
    if (!vxsim::ParseChannelRequest(written, &again, &error) || !Same(request, again))
        Broken("written request parses differently", line);
    return 0;
}
