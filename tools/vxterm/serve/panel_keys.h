// The keypad the panel draws: the keys a terminal of a release and model
// knows as scan-key candidates, and the flag of the VX3 and VX7 scan-key
// records each stands for.
#pragma once

#include <string>
#include <vector>

namespace vxterm::panel {

struct PadKey {
    unsigned vk = 0;
    std::string name;  // "LEFT", "F6", or the code ("0xD0")
    int vx3Flag = -1;  // the VX3_SCANKEY flag that assigns it, -1 for none
    int vx7Flag = -1;  // the VX7_SCANKEY flag that assigns it, -1 for none
};

// The twelve known keys of the terminal (the four keys of its VX3 table and
// the eight of its VX7 table), none for an unknown release.
std::vector<PadKey> Keypad(int os, int model);

// The keypad with the current scan keys as JSON:
// [{"vk","name","vx3","vx7","scan"}, ...].
std::string KeypadJson(const std::vector<PadKey>& keys, const std::vector<unsigned>& scanKeys);

}  // namespace vxterm::panel
