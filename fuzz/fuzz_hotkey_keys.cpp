// Fuzzes the sub-keys under "Quazenport\HotKey": any names, with "Flag" and
// "Action" of any type and length. The scan-key list holds exactly the codes
// of the marked sub-keys in hive order (at most 20), the Get exports report
// flags 0 or 1, a Set marks its keys, and no hot key outlives unregistering.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "fuzz_support.h"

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

// The scan-key list computed from the hive as it stands.
std::vector<DWORD> ExpectedList() {
    std::vector<DWORD> list;
    HKEY hRoot = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRoot, 0, 0, &hRoot) != ERROR_SUCCESS) return list;
    for (DWORD i = 0;; ++i) {
        WCHAR name[2048];
        DWORD cch = 2048;
        if (RegEnumKeyExW(hRoot, i, name, &cch, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // The library's name buffer holds 511 characters and a terminator.
        if (cch >= 512) continue;
        const std::u16string sub(name, cch);
        if (!Marked(std::u16string(kRoot) + u"\\" + sub)) continue;
        const DWORD code = CodeOfName(sub);
        if (code != 0 && list.size() < 20) list.push_back(code);
    }
    RegCloseKey(hRoot);
    return list;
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
    theApp.m_nOSVersion = input.ConsumeIntegralInRange(0, 3);
    theApp.m_nPDAModel = input.ConsumeIntegralInRange(0, 4);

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
    for (BYTE flag : vx3.bScanKey) FUZZ_CHECK(flag <= 1, "VX3 flag %u", flag);
    for (BYTE flag : vx7.bScanKey) FUZZ_CHECK(flag <= 1, "VX7 flag %u", flag);

    // A Set writes the mark of each of its keys, whatever stood there.
    if (input.ConsumeBool()) {
        for (BYTE& flag : vx3.bScanKey) flag = input.ConsumeBool();
        FUZZ_CHECK(VXBarcodeSetVX3ScanKey(vx3) == 1, "Set VX3");
    } else {
        for (BYTE& flag : vx7.bScanKey) flag = input.ConsumeBool();
        FUZZ_CHECK(VXBarcodeSetVX7ScanKey(vx7) == 1, "Set VX7");
    }
    // The keys registered for the window are the listed ones.
    const std::vector<DWORD> expected = ExpectedList();
    FUZZ_CHECK(theApp.m_arrHotKey.GetSize() == static_cast<int>(expected.size()),
               "%d keys registered, %zu listed", theApp.m_arrHotKey.GetSize(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        FUZZ_CHECK(theApp.m_arrHotKey.GetAt(static_cast<int>(i)) == expected[i], "key %zu", i);
    CheckList();

    theApp.UnregisterHotKeyArray(g_hMsgWnd);
    g_arrHotKey.RemoveAll();
    FUZZ_CHECK(vxsim::HotKeys().empty(), "%zu hot keys outlive unregistering",
               vxsim::HotKeys().size());
    return 0;
}
