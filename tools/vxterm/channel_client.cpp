// Connecting to a live terminal's control channel, and the key tables of the
// terminal models.
#include "channel_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "cli.h"
#include "platform/catalogue.h"
#include "platform/channel.h"

namespace vxterm {

// Turns a terminal image's directory into a connected Unix stream socket, exchanges
// newline-terminated requests and replies over it, and looks up scan keys. Connect has to succeed
// before Ask, which sends on the descriptor Connect stored and keeps bytes beyond the current
// reply in m_pending for the next call. The key functions need no connection: KeysOf copies the
// catalogue's table for an OS code and a model code, and ParseKey searches that copy.
ChannelClient::~ChannelClient() {
    if (m_fd >= 0) close(m_fd);
}

bool ChannelClient::Connect(const std::string& dir, std::string* error) {
    if (access((dir + "/profile.ini").c_str(), F_OK) != 0) {
        *error = dir + " is not a terminal image (no profile.ini)";
        return false;
    }
    const std::string path = vxsim::ChannelSocketPath(dir);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path also has to hold the terminating NUL, hence >=: where the array has 108 bytes, as
    // on Linux, a path of 107 characters still fits.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        *error = "no program runs on " + dir;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Saved at once, because building the message and closing the socket may change errno.
        // ENOENT means no socket file, ECONNREFUSED one that nobody listens on.
        const int why = errno;
        *error = why == ENOENT || why == ECONNREFUSED
                     ? "no program runs on " + dir
                     : "cannot reach the terminal at " + path + ": " + std::strerror(why);
        if (m_fd >= 0) close(m_fd);  // a second try (after starting the image) opens its own
        m_fd = -1;
        return false;
    }
    return true;
}

bool ChannelClient::Ask(const std::string& request, std::string* details, std::string* error) {
    const std::string line = request + "\n";
    // MSG_NOSIGNAL makes a closed peer a failed send instead of a SIGPIPE that would end the
    // process.
    if (send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        *error = "the terminal closed the channel";
        return false;
    }
    size_t eol;
    // A reply may come in several pieces, or lie complete in m_pending from an earlier recv, and
    // then nothing is read here.
    while ((eol = m_pending.find('\n')) == std::string::npos) {
        char buf[4096];
        ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            *error = "the terminal closed the channel";
            return false;
        }
        m_pending.append(buf, static_cast<size_t>(n));
    }
    std::string reply = m_pending.substr(0, eol);
    m_pending.erase(0, eol + 1);
    // "ok 12" gives the details "12" and a bare "ok" gives none; "okay" matches neither form and
    // is reported as unexpected.
    if (reply == "ok" || reply.rfind("ok ", 0) == 0) {
        *details = reply.size() > 3 ? reply.substr(3) : "";
        return true;
    }
    *error = reply.rfind("error ", 0) == 0 ? reply.substr(6) : "unexpected reply: " + reply;
    return false;
}

int OsCode(unsigned major, unsigned minor) { return vxsim::ReleaseOfVersion(major, minor); }

int ModelCode(const std::string& origName) { return vxsim::ModelOfIdentity(origName); }

KeyTable KeysOf(int os, int model) {
    KeyTable table;
    const vxsim::ScanKeyTable keys = vxsim::ScanKeysOf(os, model);
    // Returns before keys.record is dereferenced; the empty record name tells the caller that no
    // key can be assigned.
    if (keys.count == 0) return table;
    table.record = keys.record->name;
    table.family = keys.record->family;
    table.flags = keys.record->flags;
    for (size_t i = 0; i < keys.count; ++i)
        table.keys.push_back({keys.keys[i].flag, keys.keys[i].name, keys.keys[i].code});
    return table;
}

bool ParseKey(const std::string& text, const KeyTable& table, unsigned* code) {
    long long value = 0;
    if (ParseNumber(text, &value)) {
        // Text that parses as a number is judged by range alone and never tried as a name: "0xD0"
        // gives 208, "300" fails.
        if (value < 1 || value > 254) return false;
        *code = static_cast<unsigned>(value);
        return true;
    }
    for (const ModelKey& key : table.keys) {
        if (key.name.size() != text.size()) continue;
        bool same = true;
        // Only the typed text is folded, so a name in the table has to be upper case to match:
        // "f1" finds "F1".
        for (size_t i = 0; i < text.size(); ++i)
            same = same && std::toupper(static_cast<unsigned char>(text[i])) == key.name[i];
        if (same) {
            *code = key.code;
            return true;
        }
    }
    return false;
}

}  // namespace vxterm
