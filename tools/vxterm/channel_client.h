// The simulator's side of a live terminal's control channel (platform/channel.h):
// one connection, requests answered line by line, and the model's key table.
#pragma once

#include <string>
#include <vector>

namespace vxterm {

class ChannelClient {
public:
    ~ChannelClient();
    // Connects to the channel of the image in dir; the message says why not
    // ("no program runs on DIR" when none listens).
    bool Connect(const std::string& dir, std::string* error);
    // Sends one request line and reads its reply line; false when the
    // connection failed or the reply was "error ...", with the message.
    bool Ask(const std::string& request, std::string* details, std::string* error);

private:
    int m_fd = -1;
    std::string m_pending;
};

// A key the model can use as a scan key: its scan-key record flag, name and code.
struct ModelKey {
    int flag;
    std::string name;
    unsigned code;
};
struct KeyTable {
    std::string record;  // "VX3_SCANKEY" or "VX7_SCANKEY"; empty: no key can be assigned
    std::string family;  // "vx3" or "vx7", as the steps name the record; empty with it
    int flags = 0;       // the record's flags
    std::vector<ModelKey> keys;
};
// The OS version code from the profile's version and the model code from the
// "Ident"\"OrigName" value, as the library identifies them (the catalogue's
// rules, platform/catalogue.h).
int OsCode(unsigned major, unsigned minor);
int ModelCode(const std::string& origName);
// The keys the scan-key export of the model's family assigns on that release.
KeyTable KeysOf(int os, int model);
// A key code (0xD0, 208) or a key's name in the table, case-insensitive.
bool ParseKey(const std::string& text, const KeyTable& table, unsigned* code);

}  // namespace vxterm
