// Helpers of the scan-key, key-option and flow tests: a terminal of one family
// with the library loaded, the message window, its hot keys, key events.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vx_test.h"

namespace keystest {

inline const std::u16string kHotKeyRoot = u"Quazenport\\HotKey";
inline const std::u16string kCodePageKey = u"VOXA\\QZ_BarcodeAPI";
inline const std::u16string kMsgWndClass = u"__VX_BARCODE_DLL__";

// "Quazenport\HotKey\0xD0" for 0xD0.
inline std::u16string SubKey(UINT vk) {
    char name[16];
    snprintf(name, sizeof(name), "\\0x%02X", vk);
    return kHotKeyRoot + vxsim::ToUtf16(name);
}

// How often needle stands in text.
inline int Count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// A terminal of the family: release, identity ("OrigName") and engine type.
struct Family {
    const char* name;
    int os;
    const char* identity;
    int engine;
};

class KeysTest : public vxtest::TerminalTest {
protected:
    void Boot(const Family& family, bool trayRunning = false) {
        vxsim::TerminalSetup setup;
        setup.os = family.os;
        setup.identity = family.identity;
        setup.engine = family.engine;
        setup.profile.trayRunning = trayRunning;
        StartTerminal(setup);
        ASSERT_NE(LoadWrapper(), nullptr);
    }

    // The library's message window, or null.
    static HWND MsgWindow() {
        for (const vxsim::WindowInfo& w : vxsim::Windows()) {
            if (w.className == kMsgWndClass) return w.hwnd;
        }
        return nullptr;
    }
    static bool ClassRegistered() {
        for (const vxsim::ClassInfo& c : vxsim::Classes()) {
            if (c.name == kMsgWndClass) return true;
        }
        return false;
    }
    // The virtual-key codes registered as hot keys, in registration order.
    static std::vector<UINT> HotKeyCodes() {
        std::vector<UINT> codes;
        for (const vxsim::HotKeyInfo& k : vxsim::HotKeys()) codes.push_back(k.vk);
        return codes;
    }

    // A key event as the hot-key service delivers it, dispatched at once.
    static void Press(UINT vk) {
        vxsim::PressKey(vk);
        vxtest::PumpMessages();
    }
    static void Release(UINT vk) {
        vxsim::ReleaseKey(vk);
        vxtest::PumpMessages();
    }

    // Writes a scan-key mark as another program would: "Flag" and "Action"
    // given as raw bytes.
    static void MarkByHand(const std::u16string& subKey, DWORD flag = 2,
                           const std::u16string& action = u"SCAN") {
        ASSERT_TRUE(vxtest::WriteRegDword(subKey, u"Flag", flag));
        ASSERT_TRUE(vxtest::WriteRegString(subKey, u"Action", action));
    }
    static bool Marked(UINT vk) {
        DWORD flag = 0;
        return vxtest::ReadRegDword(SubKey(vk), u"Flag", &flag) && flag == 2;
    }

    int Open() { return VX_CALL(VXBarcodeOpen)(); }
    int Close() { return VX_CALL(VXBarcodeClose)(); }
    void SetVX3(std::vector<BYTE> flags) {
        VX3_SCANKEY keys = {};
        for (size_t i = 0; i < flags.size() && i < 4; ++i) keys.bScanKey[i] = flags[i];
        EXPECT_EQ(VX_CALL(VXBarcodeSetVX3ScanKey)(keys), 1);
    }
    void SetVX7(std::vector<BYTE> flags) {
        VX7_SCANKEY keys = {};
        for (size_t i = 0; i < flags.size() && i < 8; ++i) keys.bScanKey[i] = flags[i];
        EXPECT_EQ(VX_CALL(VXBarcodeSetVX7ScanKey)(keys), 1);
    }
    std::vector<BYTE> GetVX3() {
        VX3_SCANKEY keys;
        memset(&keys, 0xbd, sizeof(keys));
        EXPECT_EQ(VX_CALL(VXBarcodeGetVX3ScanKey)(&keys), 1);
        return std::vector<BYTE>(keys.bScanKey, keys.bScanKey + 4);
    }
    std::vector<BYTE> GetVX7() {
        VX7_SCANKEY keys;
        memset(&keys, 0xbd, sizeof(keys));
        EXPECT_EQ(VX_CALL(VXBarcodeGetVX7ScanKey)(&keys), 1);
        return std::vector<BYTE>(keys.bScanKey, keys.bScanKey + 8);
    }
};

// Terminals of each family, with an engine the support check accepts there.
inline const Family kCE5VX3 = {"CE5_VX3", 1, "VX3", 0};
inline const Family kCE5VX7 = {"CE5_VX7", 1, "VX7", 0};
inline const Family kCE6VX5 = {"CE6_VX5", 2, "VX5", 3};
inline const Family kCE6Voxa = {"CE6_VOXA_VX5_CE", 2, "VOXA_VX5_CE", 3};
inline const Family kCE6VX7 = {"CE6_VX7", 2, "VX7", 3};
inline const Family kWM65VX7 = {"WM65_VX7", 3, "VX7", 3};
inline const Family kWM65VX3 = {"WM65_VX3", 3, "VX3", 3};
// No engine can be detected on an unknown release: the open is refused.
inline const Family kUnknownOS = {"UnknownOS", 0, "VX5", -1};

}  // namespace keystest
