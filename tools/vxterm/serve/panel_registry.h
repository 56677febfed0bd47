// The registry as the panel shows it: registry.reg read into a tree (read
// only, tolerant of anything it does not understand), the entries the
// library and the platform use explained, and the scan keys it marks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxterm::panel {

struct RegistryValue {
    std::string name;  // "" for a key's default value ("@")
    std::string kind;  // "string", "dword" or "hex(N)"
    std::string text;  // the string (UTF-8), "0x0000002A", or the hex bytes
    uint32_t dword = 0;
};

struct RegistryKey {
    std::string name;
    std::vector<RegistryValue> values;
    std::vector<std::unique_ptr<RegistryKey>> subkeys;

    const RegistryKey* Find(const std::string& path) const;  // "A\B", case-insensitive
    const RegistryValue* Value(const std::string& name) const;
};

// Reads REGEDIT4 text into the tree below HKEY_LOCAL_MACHINE. Lines it does
// not understand are skipped; it never fails.
std::unique_ptr<RegistryKey> ReadRegistryText(const std::string& text);

// The key codes under "Quazenport\HotKey" that carry the library's scan-key
// mark ("Flag" = 2 and "Action" = "SCAN"), in hive order.
std::vector<unsigned> MarkedScanKeys(const RegistryKey& root);

// The tree as JSON: {"name","path","note","values":[{"name","kind","text","note"}],"keys":[...]}.
// Notes explain the entries the library, the platform and the key options use.
std::string RegistryJson(const RegistryKey& root);

}  // namespace vxterm::panel
