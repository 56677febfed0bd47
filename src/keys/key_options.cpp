// Key options: per scan key, a keyboard code page written to "CodePage"
// under "VOXA\QZ_BarcodeAPI" while the key is held, and the four exports.
#include <cstring>

#include "VX_BarcodeWrapper.h"
#include "core/app.h"
#include "device/registry_key.h"
#include "diag/diag.h"
#include "platform/windows.h"

namespace {

// Swaps a code page in the registry around a scan-key press. CheckKeyOption and RecoveryKeyOption
// both look the key up through EntryOf, which searches the row RowOf picks by release and model.
// DoKeyEvent then saves the current value in m_dwRecoveryCodePage and writes the entry's own;
// RecoveryKeyEvent puts the saved one back. One member holds the saved value whatever the key, so
// a press must be followed by its release before the next press. The exports copy whole records to
// and from theApp, where the lookups find them.
const WCHAR kCodePageKey[] = TEXT("VOXA\\QZ_BarcodeAPI");
const WCHAR kCodePageValue[] = TEXT("CodePage");

// One terminal's keys in entry order, and the record their options are in.
struct KeyOptionRow {
    const DWORD* pdwKeys;
    int nEntries;
    KEYOPTION* pstOptions;
};

// Position links a code to its options: 0xD2 at index 2 uses stKeyOption[2], so reordering a table
// would give keys each other's options.
const DWORD kVX3KeysD[4] = {0xD0, 0xD1, 0xD2, 0xDA};
const DWORD kVX3KeysE[4] = {0xEE, 0xEF, 0xED, 0xF1};
const DWORD kVX7KeysCE5[8] = {0xC5, 0xC4, VK_F6, VK_F7, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT};
const DWORD kVX7KeysWM[8] = {0xEA, 0xEC, VK_F6, VK_F7, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT};

// The row of the terminal, or nEntries 0 when it has none.
KeyOptionRow RowOf(CVX_BarcodeWrapperApp& app) {
    KEYOPTION* vx3 = app.m_stVX3KeyOptions.stKeyOption;
    KEYOPTION* vx7 = app.m_stVX7KeyOptions.stKeyOption;
    const int os = app.m_nOSVersion;
    const int model = app.m_nPDAModel;
    if (os == VX_OS_WCE50) {
        if (model == VX_MODEL_VX3) return {kVX3KeysD, 4, vx3};
        if (model == VX_MODEL_VX7) return {kVX7KeysCE5, 8, vx7};
        return {nullptr, 0, nullptr};
    }
    if (os == VX_OS_WCE60 && model == VX_MODEL_VX5) return {kVX3KeysD, 4, vx3};
    // Must stay ahead of the next test, which accepts WM65 with any model: a VX7 would otherwise
    // get the four E-codes and the VX3 record.
    if (os == VX_OS_WM65 && model == VX_MODEL_VX7) return {kVX7KeysWM, 8, vx7};
    if ((os == VX_OS_WCE60 && model == VX_MODEL_VOXA_VX5_CE) || os == VX_OS_WM65) {
        return {kVX3KeysE, 4, vx3};
    }
    return {nullptr, 0, nullptr};
}

// The entry of the key on this terminal, or null.
const KEYOPTION* EntryOf(CVX_BarcodeWrapperApp& app, DWORD dwKeyCode) {
    const KeyOptionRow row = RowOf(app);
    // With nEntries 0 the loop never runs, so the null pointers of an empty row are not touched.
    for (int i = 0; i < row.nEntries; ++i) {
        if (row.pdwKeys[i] == dwKeyCode) return &row.pstOptions[i];
    }
    return nullptr;
}

}  // namespace

void CVX_BarcodeWrapperApp::CheckKeyOption(DWORD dwKeyCode) {
    TRACE_SCOPE("CVX_BarcodeWrapperApp::CheckKeyOption");
    const KEYOPTION* pstEntry = EntryOf(*this, dwKeyCode);
    if (pstEntry != nullptr) DoKeyEvent(pstEntry->dwCodePage, pstEntry->dwOption);
}

void CVX_BarcodeWrapperApp::RecoveryKeyOption(DWORD dwKeyCode) {
    TRACE_SCOPE("CVX_BarcodeWrapperApp::RecoveryKeyOption");
    // Read again at the release: the options as they are now count.
    const KEYOPTION* pstEntry = EntryOf(*this, dwKeyCode);
    if (pstEntry != nullptr) RecoveryKeyEvent(pstEntry->dwCodePage, pstEntry->dwOption);
}

void CVX_BarcodeWrapperApp::DoKeyEvent(DWORD dwCodePage, DWORD dwOption) {
    TRACE_SCOPE("CVX_BarcodeWrapperApp::DoKeyEvent");
    if ((dwOption & VX_KEY_OPTION_CODEPAGE) == 0) return;
    DebugPrint(0, TEXT("KEY_OPTION_CODEPAGE : %d\r\n"), dwCodePage);
    RegistryKey key;
    if (!key.Create(HKEY_LOCAL_MACHINE, kCodePageKey)) return;
    // Read before SetDword overwrites it, or the release would restore the key's own code page.
    m_dwRecoveryCodePage = key.QueryDword(kCodePageValue, 0);
    if (!key.SetDword(kCodePageValue, dwCodePage)) {
        DebugPrint(1, TEXT("KEY OPTION CODEPAGE FALSE\r\n"));
    }
    key.Close();
}

// dwCodePage is only traced here; the value written is the one DoKeyEvent saved.
void CVX_BarcodeWrapperApp::RecoveryKeyEvent(DWORD dwCodePage, DWORD dwOption) {
    TRACE_SCOPE("CVX_BarcodeWrapperApp::RecoveryKeyEvent");
    if ((dwOption & VX_KEY_OPTION_CODEPAGE) == 0) return;
    DebugPrint(0, TEXT("RECOVERY_CODEPAGE : %d\r\n"), dwCodePage);
    RegistryKey key;
    if (!key.Create(HKEY_LOCAL_MACHINE, kCodePageKey)) return;
    if (!key.SetDword(kCodePageValue, m_dwRecoveryCodePage)) {
        DebugPrint(1, TEXT("RECOVERY_CODEPAGE FALSE\r\n"));
    }
    key.Close();
}

int32_t WINAPI VXBarcodeGetVX3Keyoptions(VX3_KEYOPTIONS* pstKeyOptions) {
    TRACE_SCOPE("VXBarcodeGetVX3Keyoptions");
    if (pstKeyOptions == nullptr) return -1;
    std::memcpy(pstKeyOptions, &theApp.m_stVX3KeyOptions, sizeof(VX3_KEYOPTIONS));
    return 1;
}

int32_t WINAPI VXBarcodeSetVX3Keyoptions(VX3_KEYOPTIONS stKeyOptions) {
    TRACE_SCOPE("VXBarcodeSetVX3Keyoptions");
    // Held in memory only; EntryOf reads the record at each key event, so new options count from
    // the next one.
    std::memcpy(&theApp.m_stVX3KeyOptions, &stKeyOptions, sizeof(VX3_KEYOPTIONS));
    return 1;
}

int32_t WINAPI VXBarcodeGetVX7Keyoptions(VX7_KEYOPTIONS* pstKeyOptions) {
    TRACE_SCOPE("VXBarcodeGetVX7Keyoptions");
    if (pstKeyOptions == nullptr) return -1;
    std::memcpy(pstKeyOptions, &theApp.m_stVX7KeyOptions, sizeof(VX7_KEYOPTIONS));
    return 1;
}

int32_t WINAPI VXBarcodeSetVX7Keyoptions(VX7_KEYOPTIONS stKeyOptions) {
    TRACE_SCOPE("VXBarcodeSetVX7Keyoptions");
    // Key events use this record only where RowOf returns vx7: model VX7 on WCE50 or WM65.
    std::memcpy(&theApp.m_stVX7KeyOptions, &stKeyOptions, sizeof(VX7_KEYOPTIONS));
    return 1;
}
