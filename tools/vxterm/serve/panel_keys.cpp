// The terminals' scan-key tables by release and model, as the library
// assigns and clears them.
#include "panel_keys.h"

#include <algorithm>
#include <cstdio>

namespace vxterm::panel {
namespace {

const unsigned kTableD[4] = {0xD0, 0xD1, 0xD2, 0xDA};
const unsigned kTableE[4] = {0xEE, 0xEF, 0xED, 0xF1};
const unsigned kVx7Wce5[8] = {0xC5, 0xC4, 0x75, 0x76, 0x26, 0x28, 0x25, 0x27};
const unsigned kVx7Later[8] = {0xEA, 0xEC, 0x75, 0x76, 0x26, 0x28, 0x25, 0x27};

std::string KeyName(unsigned vk) {
    switch (vk) {
        case 0x25: return "LEFT";
        case 0x26: return "UP";
        case 0x27: return "RIGHT";
        case 0x28: return "DOWN";
        case 0x75: return "F6";
        case 0x76: return "F7";
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", vk);
            return buf;
        }
    }
}

}  // namespace

std::vector<PadKey> Keypad(int os, int model) {
    if (os < 1 || os > 3) return {};
    // The VX3 keys a terminal clears (and reads back) are table D on WCE 5.0
    // and on a WCE 6.0 VX5, table E elsewhere; assigning uses the same table
    // except on a WCE 6.0 terminal that is neither a VX5 nor a VOXA_VX5_CE,
    // where no VX3 key can be assigned.
    const bool tableD = os == 1 || (os == 2 && model == 2);
    const bool vx3Assignable = !(os == 2 && model != 2 && model != 4);
    const unsigned* vx3 = tableD ? kTableD : kTableE;
    const unsigned* vx7 = os == 1 ? kVx7Wce5 : kVx7Later;
    std::vector<PadKey> keys;
    for (int i = 0; i < 4; ++i) keys.push_back({vx3[i], KeyName(vx3[i]), vx3Assignable ? i : -1, -1});
    for (int i = 0; i < 8; ++i) {
        auto same = std::find_if(keys.begin(), keys.end(), [&](const PadKey& k) { return k.vk == vx7[i]; });
        if (same != keys.end())
            same->vx7Flag = i;
        else
            keys.push_back({vx7[i], KeyName(vx7[i]), -1, i});
    }
    return keys;
}

std::string KeypadJson(const std::vector<PadKey>& keys, const std::vector<unsigned>& scanKeys) {
    std::string out = "[";
    for (size_t i = 0; i < keys.size(); ++i) {
        const PadKey& k = keys[i];
        const bool scan = std::find(scanKeys.begin(), scanKeys.end(), k.vk) != scanKeys.end();
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s{\"vk\":%u,\"name\":\"%s\",\"vx3\":%d,\"vx7\":%d,\"scan\":%s}", i ? "," : "",
                      k.vk, k.name.c_str(), k.vx3Flag, k.vx7Flag, scan ? "true" : "false");
        out += buf;
    }
    return out + "]";
}

}  // namespace vxterm::panel
