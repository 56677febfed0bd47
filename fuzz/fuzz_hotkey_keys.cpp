// Fuzzes the sub-keys under "Quazenport\HotKey": any names, with "Flag" and
// "Action" of any type and length. The scan-key list holds exactly the codes
// of the marked sub-keys in hive order (at most 20); the Get exports report
// the terminal's keys among them; a Set marks the keys its flags stand for,
// clears the other known keys and leaves every other sub-key as it was; the
// platform then holds exactly the listed keys as hot keys; and no hot key
// outlives unregistering.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/app.h"
#include "fuzz_support.h"
#include "platform/catalogue.h"

namespace {

const char16_t kRoot[] = u"Quazenport\\HotKey";

// The value as the library reads it into a zeroed buffer of cb bytes; false
// when it is missing or does not fit.
bool ReadInto(const std::u16string& key, const char16_t* name, size_t cb, std::vector<BYTE>* out) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!vxfuzz::QueryValue(key, name, &type, &data) || data.size() > cb) return false;
    out->assign(cb, 0);
    if (!data.empty()) std::memcpy(out->data(), data.data(), data.size());
    out->resize(std::max(data.size(), size_t(0)));
    out->resize(cb, 0);
    // Only the bytes read count for the text.
    out->resize(data.size());
    return true;
}

bool Marked(const std::u16string& key) {
    std::vector<BYTE> flag, action;
    if (!ReadInto(key, u"Flag", 4, &flag)) return false;
    flag.resize(4, 0);
    DWORD value = 0;
    std::memcpy(&value, flag.data(), 4);
    if (value != 2) return false;
    if (!ReadInto(key, u"Action", 1024, &action)) return false;
    std::u16string text;
    for (size_t i = 0; i + 1 < action.size(); i += 2) {
        char16_t c = static_cast<char16_t>(action[i] | (action[i + 1] << 8));
        if (c == 0) break;
        text += c;
    }
    return text == u"SCAN";
}

// A sub-key name read as a key code: an optional "0x" or "0X", then hex
// digits up to the first other character; no digit gives 0, and a number
// beyond 32 bits gives 0xFFFFFFFF.
DWORD CodeOfName(const std::u16string& name) {
    size_t i = 0;
    if (name.size() >= 2 && name[0] == u'0' && (name[1] == u'x' || name[1] == u'X')) i = 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < name.size(); ++i) {
        const char16_t c = name[i];
        int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                    : c >= u'a' && c <= u'f' ? c - u'a' + 10
                    : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                             : -1;
        if (digit < 0) break;
        value = value * 16 + uint64_t(digit);
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value &= 0xFFFFFFFFull;
        }
    }
    return overflow ? 0xFFFFFFFFu : DWORD(value);
}

// The names of the sub-keys, in hive order.
std::vector<std::u16string> SubKeyNames() {
    std::vector<std::u16string> names;
    HKEY hRoot = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRoot, 0, 0, &hRoot) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[2048];
        DWORD cch = 2048;
        if (RegEnumKeyExW(hRoot, i, name, &cch, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, cch);
    }
    RegCloseKey(hRoot);
    return names;
}

// The scan-key list computed from the hive as it stands.
std::vector<DWORD> ExpectedList() {
    std::vector<DWORD> list;
    for (const std::u16string& sub : SubKeyNames()) {
        // The library's name buffer holds 511 characters and a terminator.
        if (sub.size() >= 512) continue;
        if (!Marked(std::u16string(kRoot) + u"\\" + sub)) continue;
        const DWORD code = CodeOfName(sub);
        if (code != 0 && list.size() < 20) list.push_back(code);
    }
    return list;
}

// The codes of one of the catalogue's key tables.
template <size_t N>
std::array<DWORD, N> Codes(const vxsim::ScanKey (&keys)[N]) {
    std::array<DWORD, N> codes{};
    for (size_t i = 0; i < N; ++i) codes[i] = keys[i].code;
    return codes;
}

// The terminal's key tables, by release (1 WCE 5.0, 2 WCE 6.0, 3 WM 6.5) and
// model (2 VX5, 4 VOXA_VX5_CE).
const std::array<DWORD, 4> kTableD = Codes(vxsim::kVx3TableD);
const std::array<DWORD, 4> kTableE = Codes(vxsim::kVx3TableE);
const std::array<DWORD, 8> kVX7CE5 = Codes(vxsim::kVx7Wce5);
const std::array<DWORD, 8> kVX7Other = Codes(vxsim::kVx7Wce6);

const DWORD* VX3Assigning(int os, int model) {
    if (os == 1 || (os == 2 && model == 2)) return kTableD.data();
    if (os == 3 || (os == 2 && model == 4)) return kTableE.data();
    return nullptr;
}
const DWORD* VX3Reading(int os, int model) {
    if (os == 1 || (os == 2 && model == 2)) return kTableD.data();
    return os == 2 || os == 3 ? kTableE.data() : nullptr;
}
const DWORD* VX7Keys(int os) {
    return os == 1 ? kVX7CE5.data() : os == 2 || os == 3 ? kVX7Other.data() : nullptr;
}

// The keys a Set clears: the reading-back VX3 table and the VX7 table.
std::vector<DWORD> KnownKeys(int os, int model) {
    std::vector<DWORD> known;
    if (const DWORD* vx3 = VX3Reading(os, model)) known.assign(vx3, vx3 + 4);
    if (const DWORD* vx7 = VX7Keys(os)) known.insert(known.end(), vx7, vx7 + 8);
    return known;
}

// Registry names compare case-insensitively; the library's sub-key names
// are ASCII, which no other character folds to.
std::u16string Folded(const std::u16string& name) {
    std::u16string folded = name;
    for (char16_t& c : folded)
        if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
    return folded;
}
std::u16string KeyName(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%02X", code);
    return std::u16string(text, text + std::strlen(text));
}

// Every sub-key with its values (name, type, bytes, in hive order), by
// folded name.
using Values = std::vector<std::pair<std::u16string, std::pair<DWORD, std::vector<BYTE>>>>;
std::map<std::u16string, Values> Snapshot() {
    std::map<std::u16string, Values> keys;
    for (const std::u16string& sub : SubKeyNames()) {
        Values& values = keys[Folded(sub)];
        HKEY hKey = nullptr;
        const std::u16string path = std::u16string(kRoot) + u"\\" + sub;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &hKey) != ERROR_SUCCESS) continue;
        for (DWORD v = 0;; ++v) {
            WCHAR valueName[256];
            DWORD cchValue = 256, type = 0;
            BYTE data[2048];
            DWORD cb = sizeof(data);
            if (RegEnumValueW(hKey, v, valueName, &cchValue, nullptr, &type, data, &cb) !=
                ERROR_SUCCESS)
                break;
            values.push_back(
                {std::u16string(valueName, cchValue), {type, std::vector<BYTE>(data, data + cb)}});
        }
        RegCloseKey(hKey);
    }
    return keys;
}

const Values* Find(const std::map<std::u16string, Values>& keys, DWORD code) {
    const auto it = keys.find(Folded(KeyName(code)));
    return it == keys.end() ? nullptr : &it->second;
}

bool HasValue(const Values& values, const char16_t* name, DWORD type,
              const std::vector<BYTE>& data) {
    for (const auto& [valueName, value] : values) {
        if (Folded(valueName) == Folded(name)) return value.first == type && value.second == data;
    }
    return false;
}
bool HasValueNamed(const Values& values, const char16_t* name) {
    for (const auto& entry : values)
        if (Folded(entry.first) == Folded(name)) return true;
    return false;
}

// What a Set must have done to the sub-keys: every flagged key marked, the
// other known keys without a mark's values, all other sub-keys untouched.
void CheckMarks(const std::map<std::u16string, Values>& before, const std::vector<DWORD>& flagged,
                const std::vector<DWORD>& known) {
    const std::map<std::u16string, Values> after = Snapshot();
    std::vector<BYTE> action(512, 0);
    const std::vector<BYTE> scan = vxfuzz::Utf16Bytes(u"SCAN", false);
    std::copy(scan.begin(), scan.end(), action.begin());
    for (DWORD code : flagged) {
        const Values* values = Find(after, code);
        FUZZ_CHECK(values != nullptr, "the Set did not create the sub-key of %#x", code);
        FUZZ_CHECK(HasValue(*values, u"Flag", REG_DWORD, vxfuzz::DwordBytes(2)) &&
                       HasValue(*values, u"Action", REG_SZ, action),
                   "the Set did not mark %#x", code);
    }
    for (DWORD code : known) {
        if (std::find(flagged.begin(), flagged.end(), code) != flagged.end()) continue;
        if (const Values* values = Find(after, code))
            FUZZ_CHECK(!HasValueNamed(*values, u"Flag") && !HasValueNamed(*values, u"Action"),
                       "the Set left a value of known key %#x", code);
    }
    for (const auto& [name, values] : before) {
        bool managed = false;
        for (DWORD code : known) managed = managed || name == Folded(KeyName(code));
        if (managed) continue;
        const auto it = after.find(name);
        FUZZ_CHECK(it != after.end() && it->second == values,
                   "the Set changed a sub-key it does not manage");
    }
}

// The platform's hot keys are the listed codes, each once, with the code as
// identifier and MOD_KEYUP, on the window the keys were set for.
void CheckHotKeys(const std::vector<DWORD>& listed, HWND hWnd) {
    std::vector<DWORD> expected;
    for (DWORD code : listed)
        if (std::find(expected.begin(), expected.end(), code) == expected.end())
            expected.push_back(code);
    const std::vector<vxsim::HotKeyInfo> keys = vxsim::HotKeys();
    FUZZ_CHECK(keys.size() == expected.size(), "%zu hot keys registered, %zu listed", keys.size(),
               expected.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        FUZZ_CHECK(keys[i].vk == expected[i] && keys[i].id == static_cast<int>(expected[i]) &&
                       keys[i].modifiers == MOD_KEYUP && keys[i].hwnd == hWnd,
                   "hot key %zu: vk %#x id %#x modifiers %#x, listed %#x", i, keys[i].vk,
                   static_cast<unsigned>(keys[i].id), keys[i].modifiers, expected[i]);
    }
}

// The flags a Get export reports: those of the table's keys that are listed.
void CheckFlags(const BYTE* flags, const DWORD* table, int count,
                const std::vector<DWORD>& listed) {
    for (int f = 0; f < count; ++f) {
        const bool want =
            table && std::find(listed.begin(), listed.end(), table[f]) != listed.end();
        FUZZ_CHECK(flags[f] == (want ? 1 : 0), "flag %d is %u", f, flags[f]);
    }
}

void CheckList() {
    DWORD list[SCAN_KEY_LIST_SIZE];
    for (DWORD& code : list) code = 0xdeadbeef;
    theApp.GetHotKey(list);
    const std::vector<DWORD> expected = ExpectedList();
    for (size_t i = 0; i < SCAN_KEY_LIST_SIZE; ++i) {
        const DWORD want = i < expected.size() ? expected[i] : 0;
        FUZZ_CHECK(list[i] == want, "entry %zu: %#x, expected %#x", i, list[i], want);
    }
}

std::u16string FuzzedName(FuzzedDataProvider& input) {
    const size_t units = input.ConsumeIntegralInRange<size_t>(0, 600);
    std::u16string name;
    // Mostly key-code-like characters, now and then any unit at all.
    static const char16_t kChars[] = u"0123456789abcdefABCDEFxX +-\\ ";
    for (size_t i = 0; i < units && input.remaining_bytes() > 0; ++i) {
        const uint8_t pick = input.ConsumeIntegral<uint8_t>();
        if (pick < 200) {
            name += kChars[pick % (sizeof(kChars) / sizeof(kChars[0]) - 1)];
        } else {
            name += static_cast<char16_t>(input.ConsumeIntegral<uint16_t>());
        }
    }
    return name;
}

void FuzzedValue(FuzzedDataProvider& input, const std::u16string& key, const char16_t* name) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return;  // absent
        case 1:
            // The mark as written by the library.
            if (std::u16string(name) == u"Flag") {
                vxfuzz::SetValue(key, name, REG_DWORD, vxfuzz::DwordBytes(2));
            } else {
                vxfuzz::SetValue(key, name, REG_SZ, vxfuzz::Utf16Bytes(u"SCAN"));
            }
            return;
        default: {
            DWORD type = input.ConsumeIntegralInRange<DWORD>(0, 12);
            if (type == 12) type = input.ConsumeIntegral<DWORD>();
            vxfuzz::SetValue(key, name, type,
                             input.ConsumeBytes<BYTE>(input.ConsumeIntegralInRange(0, 1100)));
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vxsim::TerminalSetup setup;
    setup.place = vxsim::LibraryPlace::Nowhere;
    vxfuzz::StartImage(setup, "fuzz-hotkey");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    vxfuzz::DeleteTree(kRoot);
    HKEY hOld = nullptr;
    FUZZ_CHECK(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRoot, 0, 0, &hOld) != ERROR_SUCCESS,
               "the previous sub-keys are still there");
    const int os = input.ConsumeIntegralInRange(0, 3);
    const int model = input.ConsumeIntegralInRange(0, 4);
    theApp.m_nOSVersion = os;
    theApp.m_nPDAModel = model;

    const int keys = input.ConsumeIntegralInRange(0, 24);
    for (int k = 0; k < keys && input.remaining_bytes() > 0; ++k) {
        const std::u16string key = std::u16string(kRoot) + u"\\" + FuzzedName(input);
        HKEY hKey = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, 0, nullptr, &hKey,
                            nullptr) != ERROR_SUCCESS)
            continue;
        RegCloseKey(hKey);
        FuzzedValue(input, key, u"Flag");
        FuzzedValue(input, key, u"Action");
    }
    CheckList();

    VX3_SCANKEY vx3 = {};
    VX7_SCANKEY vx7 = {};
    FUZZ_CHECK(VXBarcodeGetVX3ScanKey(&vx3) == 1 && VXBarcodeGetVX7ScanKey(&vx7) == 1, "Get");
    const std::vector<DWORD> listed = ExpectedList();
    CheckFlags(vx3.bScanKey, VX3Reading(os, model), 4, listed);
    CheckFlags(vx7.bScanKey, VX7Keys(os), 8, listed);

    // A Set writes the mark of each of its keys, whatever stood there.
    const std::map<std::u16string, Values> before = Snapshot();
    std::vector<DWORD> flagged;
    if (input.ConsumeBool()) {
        const DWORD* table = VX3Assigning(os, model);
        for (int f = 0; f < 4; ++f) {
            vx3.bScanKey[f] = input.ConsumeBool();
            if (vx3.bScanKey[f] && table) flagged.push_back(table[f]);
        }
        FUZZ_CHECK(VXBarcodeSetVX3ScanKey(vx3) == 1, "Set VX3");
    } else {
        const DWORD* table = VX7Keys(os);
        for (int f = 0; f < 8; ++f) {
            vx7.bScanKey[f] = input.ConsumeBool();
            if (vx7.bScanKey[f] && table) flagged.push_back(table[f]);
        }
        FUZZ_CHECK(VXBarcodeSetVX7ScanKey(vx7) == 1, "Set VX7");
    }
    CheckMarks(before, flagged, KnownKeys(os, model));
    // The keys registered for the window are the listed ones.
    const std::vector<DWORD> expected = ExpectedList();
    FUZZ_CHECK(theApp.m_arrHotKey.GetSize() == static_cast<int>(expected.size()),
               "%d keys registered, %zu listed", theApp.m_arrHotKey.GetSize(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        FUZZ_CHECK(theApp.m_arrHotKey.GetAt(static_cast<int>(i)) == expected[i], "key %zu", i);
    CheckHotKeys(expected, g_hMsgWnd);
    CheckList();

    theApp.UnregisterHotKeyArray(g_hMsgWnd);
    g_arrHotKey.RemoveAll();
    FUZZ_CHECK(vxsim::HotKeys().empty(), "%zu hot keys outlive unregistering",
               vxsim::HotKeys().size());
    return 0;
}
