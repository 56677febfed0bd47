// What an engine library shows its callers: the read message, the flag records
// of the record-based engines and the macros that define the exported entries.
#pragma once

#include "platform/windows.h"

// Posted to the SetWindow window for every read: wParam the engine's code of
// the read's symbology, lParam the address of the read's UTF-16 text.
#define WM_QZSCANNER_READBARCODE 0x0464  // WM_USER + 100

// Flag record of the N56xx engine library: one word per symbology, 1 on, 0 off.
struct GEN6_SYMBOLOGY_FLAGS {
    DWORD dwFlag[47];
};
static_assert(sizeof(GEN6_SYMBOLOGY_FLAGS) == 188, "GEN6_SYMBOLOGY_FLAGS is 188 bytes");

// Flag record of the SE4500/SE4750 engine library.
struct SE4500_SYMBOLOGY_FLAGS {
    DWORD dwFlag[42];
};
static_assert(sizeof(SE4500_SYMBOLOGY_FLAGS) == 168, "SE4500_SYMBOLOGY_FLAGS is 168 bytes");

// Entries are exported by name with C linkage; everything else stays hidden.
#define VX_ENGINE_ENTRY extern "C" __attribute__((visibility("default"))) int WINAPI

namespace vxengine {
// Runs an entry's body; no exception leaves an entry (it answers -1).
template <class F>
int Guard(F body) noexcept {
    try {
        return body();
    } catch (...) {
        return -1;
    }
}
}  // namespace vxengine

// The entries of every engine library, with the family's prefix ("QZScanner"
// or "QZImager"): prefixOpen, prefixClose, prefixSetWindow, prefixScanStart,
// prefixScanStop, prefixSetReceiveType, prefixSet/GetSoundType and
// prefixSet/GetSoundPath.
#define VX_ENGINE_COMMON_ENTRIES(prefix, engine)                                                   \
    VX_ENGINE_ENTRY prefix##Open(DWORD arg) {                                                      \
        return vxengine::Guard([&] { return engine.Open(#prefix "Open", arg); });                  \
    }                                                                                              \
    VX_ENGINE_ENTRY prefix##Close(DWORD arg) {                                                     \
        return vxengine::Guard([&] { return engine.Close(#prefix "Close", arg); });                \
    }                                                                                              \
    VX_ENGINE_ENTRY prefix##SetWindow(HWND hwnd) {                                                 \
        return vxengine::Guard([&] { return engine.SetWindow(#prefix "SetWindow", hwnd); });       \
    }                                                                                              \
    VX_ENGINE_ENTRY prefix##ScanStart(DWORD arg) {                                                 \
        return vxengine::Guard([&] { return engine.ScanStart(#prefix "ScanStart", arg); });        \
    }                                                                                              \
    VX_ENGINE_ENTRY prefix##ScanStop() {                                                           \
        return vxengine::Guard([&] { return engine.ScanStop(#prefix "ScanStop"); });               \
    }                                                                                              \
    VX_ENGINE_ENTRY prefix##SetReceiveType(DWORD type) {                                           \
        return vxengine::Guard(                                                                    \
            [&] { return engine.SetReceiveType(#prefix "SetReceiveType", type); });                \
    }                                                                                              \
    VX_ENGINE_ENTRY prefix##SetSoundType(INT_PTR a, INT_PTR b) {                                   \
        return vxengine::Guard([&] { return engine.SetSoundType(#prefix "SetSoundType", a, b); }); \
    }                                                                                              \
    VX_ENGINE_ENTRY prefix##GetSoundType(INT_PTR a, INT_PTR b) {                                   \
        return vxengine::Guard([&] { return engine.GetSoundType(#prefix "GetSoundType", a, b); }); \
    }                                                                                              \
    VX_ENGINE_ENTRY prefix##SetSoundPath(INT_PTR kind, INT_PTR path) {                             \
        return vxengine::Guard(                                                                    \
            [&] { return engine.SetSoundPath(#prefix "SetSoundPath", kind, path); });              \
    }                                                                                              \
    VX_ENGINE_ENTRY prefix##GetSoundPath(INT_PTR kind, INT_PTR buffer) {                           \
        return vxengine::Guard(                                                                    \
            [&] { return engine.GetSoundPath(#prefix "GetSoundPath", kind, buffer); });            \
    }

// prefixSetTimeOut and prefixGetTimeOut: every engine library but the EX25's.
#define VX_ENGINE_TIMEOUT_ENTRIES(prefix, engine)                                                 \
    VX_ENGINE_ENTRY prefix##SetTimeOut(INT_PTR ms) {                                              \
        return vxengine::Guard([&] { return engine.SetTimeOut(#prefix "SetTimeOut", ms); });      \
    }                                                                                             \
    VX_ENGINE_ENTRY prefix##GetTimeOut(INT_PTR address) {                                         \
        return vxengine::Guard([&] { return engine.GetTimeOut(#prefix "GetTimeOut", address); }); \
    }

// A code-based pair: set (code, flag) and get (code, state pointer).
#define VX_ENGINE_CODE_ENTRIES(setName, getName, engine)                               \
    VX_ENGINE_ENTRY setName(int code, int flag) {                                      \
        return vxengine::Guard([&] { return engine.SetCode(#setName, code, flag); });  \
    }                                                                                  \
    VX_ENGINE_ENTRY getName(int code, int* state) {                                    \
        return vxengine::Guard([&] { return engine.GetCode(#getName, code, state); }); \
    }

// A record-based pair: set (the record by value) and get (the record to fill).
#define VX_ENGINE_RECORD_ENTRIES(prefix, Record, engine)                                         \
    VX_ENGINE_ENTRY prefix##SetSymboleEnable(Record flags) {                                     \
        return vxengine::Guard([&] {                                                             \
            return engine.SetRecord(#prefix "SetSymboleEnable", flags.dwFlag,                    \
                                    sizeof(flags.dwFlag) / sizeof(DWORD));                       \
        });                                                                                      \
    }                                                                                            \
    VX_ENGINE_ENTRY prefix##GetSymboleEnable(Record* flags) {                                    \
        return vxengine::Guard([&] {                                                             \
            return engine.GetRecord(#prefix "GetSymboleEnable", flags ? flags->dwFlag : nullptr, \
                                    sizeof(Record) / sizeof(DWORD));                             \
        });                                                                                      \
    }

// All symbologies at once without an argument: one entry on, one off.
#define VX_ENGINE_ALL_PAIR_ENTRIES(onName, offName, engine)                     \
    VX_ENGINE_ENTRY onName() {                                                  \
        return vxengine::Guard([&] { return engine.SetAll(#onName, true); });   \
    }                                                                           \
    VX_ENGINE_ENTRY offName() {                                                 \
        return vxengine::Guard([&] { return engine.SetAll(#offName, false); }); \
    }

// All symbologies at once by argument: 1 on, 0 off.
#define VX_ENGINE_ALL_ARG_ENTRY(name, engine)                                      \
    VX_ENGINE_ENTRY name(int enable) {                                             \
        return vxengine::Guard([&] { return engine.SetAllByArg(#name, enable); }); \
    }
