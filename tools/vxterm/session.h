// A session of the simulator on one terminal: the running image, the library
// loaded through the platform's loader with its exports, the message pump and
// the reads the application's callback received.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "VX_BarcodeWrapper.h"
#include "platform/windows.h"

namespace vxterm {

#define VXTERM_EXPORTS(X)                                                                          \
    X(VXBarcodeSetWindow)                                                                          \
    X(VXBarcodeSetCallback)                                                                        \
    X(VXBarcodeSetCallbackWithType)                                                                \
    X(VXBarcodeScanStart) X(VXBarcodeScanStop) X(VXBarcodeSetTimeOut) X(VXBarcodeGetTimeOut)       \
        X(VXBarcodeSetSoundType) X(VXBarcodeGetSoundType) X(VXBarcodeSetSoundPath)                 \
            X(VXBarcodeGetSoundPath) X(VXBarcodeSetEnable) X(VXBarcodeGetOSVersion)                \
                X(VXBarcodeGetPDAModel) X(VXBarcodeGetBarcodeModuleType) X(VXBarcodeOpen) X(       \
                    VXBarcodeClose) X(VXBarcodeSetSymbologyEnable) X(VXBarcodeGetSymbologyEnable)  \
                    X(VXBarcodeSetSymbologyAllEnable) X(VXBarcodeSetSymbologyAllDisable)           \
                        X(VXBarcodeGetSymbologyFromMsgWParam) X(VXBarcodeSetVX3ScanKey)            \
                            X(VXBarcodeGetVX3ScanKey) X(VXBarcodeSetVX7ScanKey)                    \
                                X(VXBarcodeGetVX7ScanKey) X(VXBarcodeGetVX3Keyoptions)             \
                                    X(VXBarcodeSetVX3Keyoptions) X(VXBarcodeGetVX7Keyoptions)      \
                                        X(VXBarcodeSetVX7Keyoptions) X(VXBarcodeGetBarcodeSetting) \
                                            X(VXBarcodeSetBarcodeSetting)

// The library's exports, bound by name.
struct Exports {
#define VXTERM_EXPORT_FIELD(name) decltype(&::name) name = nullptr;
    VXTERM_EXPORTS(VXTERM_EXPORT_FIELD)
#undef VXTERM_EXPORT_FIELD
};

struct Read {
    int32_t symbology = -1;  // -1 for a read through the plain callback
    std::u16string text;
};

class Session {
public:
    ~Session();
    // Starts the image in dir, or the built-in terminal when dir is empty.
    bool Start(const std::string& dir, std::string* error);
    // Loads the diagnostic twin (console on) or the delivered library.
    bool Load(bool diagnostic, std::string* error);
    void Unload();
    // Sets the plain or the typed callback; reads are collected in reads().
    int SetCallback(bool typed);

    // Dispatches the thread's messages for that many milliseconds of the
    // terminal's clock (at least one pass).
    void Pump(unsigned milliseconds);
    // Console lines written since the last call, colour sequences removed.
    std::vector<std::string> NewConsoleLines();

    const Exports& x() const { return m_exports; }
    // The latest reads (kReadsKept); readsDropped() counts those trimmed from
    // the front, so a reader keeps a running number: read n is
    // reads()[n - readsDropped()] while it is kept.
    std::deque<Read>& reads();
    uint64_t readsDropped() const;
    static constexpr size_t kReadsKept = 100000;
    bool loaded() const { return m_module != nullptr; }

private:
    HMODULE m_module = nullptr;
    Exports m_exports;
    uint64_t m_consoleSeen = 0;  // the console's running position read up to
};

// The platform's wide text and the control interface's UTF-16 strings: the
// same 16-bit units, char16_t on the simulated terminal, wchar_t on Windows.
inline LPCWSTR Wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }
inline std::u16string Utf16(LPCWSTR text, size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// Strips the console's colour sequences ("\x1b[31m" ... "\x1b[0m").
std::string StripColours(const std::string& text);

}  // namespace vxterm
