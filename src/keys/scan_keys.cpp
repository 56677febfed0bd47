// Scan-key configuration: the scan-key marks under "Quazenport\HotKey", the
// hot keys registered for them on the message window, and the four exports.
#include <cstring>

#include "VX_BarcodeWrapper.h"
#include "core/app.h"
#include "diag/diag.h"
#include "platform/windows.h"

namespace {

const WCHAR kHotKeyRoot[] = TEXT("Quazenport\\HotKey");
const WCHAR kFlagValue[] = TEXT("Flag");
const WCHAR kActionValue[] = TEXT("Action");
const WCHAR kScanAction[] = TEXT("SCAN");
const DWORD kScanFlag = 2;
// "Action" is written as 256 UTF-16 code units, the text then zeros.
const DWORD kActionWriteBytes = 512;
const DWORD kActionReadBytes = 1024;

// The key codes a family's record flags stand for; null: no key at all.
const DWORD kVX3TableD[4] = {0xD0, 0xD1, 0xD2, 0xDA};
const DWORD kVX3TableE[4] = {0xEE, 0xEF, 0xED, 0xF1};
const DWORD kVX7TableCE5[8] = {0xC5, 0xC4, VK_F6, VK_F7, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT};
const DWORD kVX7TableCE6[8] = {0xEA, 0xEC, VK_F6, VK_F7, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT};

// The VX7 flags are examined, and their keys written, in this order.
const int kVX7FlagOrder[8] = {3, 2, 1, 0, 4, 5, 7, 6};

// The keys SaveHotKey clears before it writes: the reading-back VX3 table
// and the VX7 table of the same terminal, so that either Set export removes
// the marks the other one wrote.
const DWORD kKnownCE5[12] = {0xD0, 0xD1, 0xD2, 0xDA, 0x75, 0x76,
                             0xC5, 0xC4, 0x25, 0x27, 0x26, 0x28};
const DWORD kKnownCE6VX5[12] = {0xD0, 0xD1, 0xD2, 0xDA, 0x75, 0x76,
                                0xEA, 0xEC, 0x25, 0x27, 0x26, 0x28};
const DWORD kKnownOther[12] = {0xEE, 0xEF, 0xED, 0xF1, 0x75, 0x76,
                               0xEA, 0xEC, 0x25, 0x27, 0x26, 0x28};

const DWORD* VX3AssigningTable(int nOSVersion, int nPDAModel) {
    switch (nOSVersion) {
        case VX_OS_WCE50:
            return kVX3TableD;
        case VX_OS_WCE60:
            if (nPDAModel == VX_MODEL_VX5) return kVX3TableD;
            if (nPDAModel == VX_MODEL_VOXA_VX5_CE) return kVX3TableE;
            return nullptr;
        case VX_OS_WM65:
            return kVX3TableE;
        default:
            return nullptr;
    }
}

const DWORD* VX3ReadingTable(int nOSVersion, int nPDAModel) {
    switch (nOSVersion) {
        case VX_OS_WCE50:
            return kVX3TableD;
        case VX_OS_WCE60:
            return nPDAModel == VX_MODEL_VX5 ? kVX3TableD : kVX3TableE;
        case VX_OS_WM65:
            return kVX3TableE;
        default:
            return nullptr;
    }
}

const DWORD* VX7Table(int nOSVersion) {
    switch (nOSVersion) {
        case VX_OS_WCE50:
            return kVX7TableCE5;
        case VX_OS_WCE60:
        case VX_OS_WM65:
            return kVX7TableCE6;
        default:
            return nullptr;
    }
}

const DWORD* KnownKeys(int nOSVersion, int nPDAModel) {
    switch (nOSVersion) {
        case VX_OS_WCE50:
            return kKnownCE5;
        case VX_OS_WCE60:
            return nPDAModel == VX_MODEL_VX5 ? kKnownCE6VX5 : kKnownOther;
        case VX_OS_WM65:
            return kKnownOther;
        default:
            return nullptr;
    }
}

bool IsHexDigit(WCHAR ch) {
    return (ch >= TEXT('0') && ch <= TEXT('9')) || (ch >= TEXT('a') && ch <= TEXT('f')) ||
           (ch >= TEXT('A') && ch <= TEXT('F'));
}

// The key code a sub-key name stands for: an optional "0x" or "0X", then
// hexadecimal digits up to the first other character. A name that does not
// start with a digit (a blank or a sign before it included) reads as 0; a
// number beyond 32 bits reads as 0xFFFFFFFF, not as its low bits, so that no
// such name can stand for a real key.
DWORD KeyCodeOfName(LPCWSTR lpszName) {
    if (!IsHexDigit(lpszName[0])) return 0;
    const unsigned long ulCode = vxwcstoul16(lpszName);
    return ulCode > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<DWORD>(ulCode);
}

// "Quazenport\HotKey\0xD0" for the code 0xD0.
void HotKeyPath(DWORD dwCode, LPWSTR lpBuffer, size_t cchBuffer) {
    vxsnwprintf(lpBuffer, cchBuffer, TEXT("%s\\0x%02X"), kHotKeyRoot, dwCode);
}

// Whether an open sub-key carries the scan-key mark: "Flag" exactly 2 and
// "Action" exactly "SCAN". The text is compared only within the bytes the
// read returned, in a zeroed buffer, so a value without a terminator cannot
// make the comparison run past what was read.
bool HasScanMark(HKEY hSubKey) {
    DWORD dwFlag = 0;
    DWORD cbFlag = sizeof(dwFlag);
    if (RegQueryValueExW(hSubKey, kFlagValue, nullptr, nullptr, reinterpret_cast<LPBYTE>(&dwFlag),
                         &cbFlag) != ERROR_SUCCESS ||
        dwFlag != kScanFlag) {
        return false;
    }
    WCHAR szAction[kActionReadBytes / sizeof(WCHAR)];
    std::memset(szAction, 0, sizeof(szAction));
    DWORD cbAction = sizeof(szAction);
    if (RegQueryValueExW(hSubKey, kActionValue, nullptr, nullptr,
                         reinterpret_cast<LPBYTE>(szAction), &cbAction) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD cchRead = cbAction / sizeof(WCHAR);
    DWORD cchText = 0;
    while (cchText < cchRead && szAction[cchText] != 0) ++cchText;
    const DWORD cchScan = sizeof(kScanAction) / sizeof(WCHAR) - 1;
    return cchText == cchScan && std::memcmp(szAction, kScanAction, cchScan * sizeof(WCHAR)) == 0;
}

// Zeroes the flag record, then sets the flag of every listed code the table
// holds.
void ReportFlags(const DWORD* pdwList, const DWORD* pdwTable, int nFlags, BYTE* pbFlags) {
    std::memset(pbFlags, 0, nFlags);
    if (pdwTable == nullptr) return;
    for (int i = 0; i < SCAN_KEY_LIST_SIZE && pdwList[i] != 0; ++i) {
        for (int f = 0; f < nFlags; ++f) {
            if (pdwTable[f] == pdwList[i]) pbFlags[f] = 1;
        }
    }
}

bool IsListed(const CDWordArray& arr, DWORD dwCode) {
    for (int i = 0; i < arr.GetSize(); ++i) {
        if (arr.GetAt(i) == dwCode) return true;
    }
    return false;
}

// The window the listed keys were last registered on: null when a Set
// export ran before the message window existed.
HWND s_hHotKeyWnd = nullptr;

// A hot key is named by its window and identifier: keys registered before
// the window existed are unregistered under the null window they were
// registered with, or they would stay registered (and block the key) for good.
void UnregisterScanKey(HWND hWnd, DWORD dwCode) {
    if (!UnregisterHotKey(hWnd, static_cast<int>(dwCode)) && s_hHotKeyWnd != hWnd) {
        UnregisterHotKey(s_hHotKeyWnd, static_cast<int>(dwCode));
    }
}

// The common tail of both Set exports: new marks, the hot keys registered
// again, and the window's copy of the list.
void ApplyScanKeys(const DWORD* pdwList) {
    theApp.SaveHotKey(pdwList);
    theApp.LoadHotKeyArray(g_hMsgWnd);
    g_arrHotKey.RemoveAll();
    g_arrHotKey.Copy(theApp.m_arrHotKey);
}

}  // namespace

void CVX_BarcodeWrapperApp::GetHotKey(DWORD* pdwList) {
    TRACE_SCOPE("CVX_BarcodeWrapperApp::GetHotKey");
    for (int i = 0; i < SCAN_KEY_LIST_SIZE; ++i) pdwList[i] = 0;

    HKEY hRoot = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHotKeyRoot, 0, 0, &hRoot) != ERROR_SUCCESS) return;

    DWORD dwSubKeys = 0;
    if (RegQueryInfoKeyW(hRoot, nullptr, nullptr, nullptr, &dwSubKeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        dwSubKeys = 0;
    }
    for (DWORD dwIndex = 0; dwIndex < dwSubKeys; ++dwIndex) {
        // A successful enumeration writes the name with its terminator; the
        // name is read only then.
        WCHAR szName[512];
        szName[0] = 0;
        DWORD cchName = 512;
        if (RegEnumKeyExW(hRoot, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            continue;
        }
        const DWORD dwCode = KeyCodeOfName(szName);

        HKEY hSubKey = nullptr;
        if (RegOpenKeyExW(hRoot, szName, 0, 0, &hSubKey) != ERROR_SUCCESS) continue;
        if (HasScanMark(hSubKey)) {
            // The first free entry; a code 0 stored there leaves the list as
            // it was, and a twenty-first key is dropped.
            for (int i = 0; i < SCAN_KEY_LIST_SIZE; ++i) {
                if (pdwList[i] == 0) {
                    pdwList[i] = dwCode;
                    break;
                }
            }
        }
        RegCloseKey(hSubKey);
    }
    RegCloseKey(hRoot);
}

void CVX_BarcodeWrapperApp::SaveHotKey(const DWORD* pdwList) {
    WCHAR szPath[64];
    const DWORD* pdwKnown = KnownKeys(m_nOSVersion, m_nPDAModel);
    if (pdwKnown != nullptr) {
        for (int i = 0; i < 12; ++i) {
            HotKeyPath(pdwKnown[i], szPath, 64);
            ClearHotKeyEntry(szPath);
        }
    }
    for (int i = 0; i < SCAN_KEY_LIST_SIZE && pdwList[i] != 0; ++i) {
        HotKeyPath(pdwList[i], szPath, 64);
        WriteHotKeyEntry(szPath);
    }
}

BOOL CVX_BarcodeWrapperApp::WriteHotKeyEntry(LPCWSTR lpszPath) {
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, lpszPath, 0, nullptr, 0, 0, nullptr, &hKey, nullptr) !=
        ERROR_SUCCESS) {
        return FALSE;
    }
    const DWORD dwFlag = kScanFlag;
    RegSetValueExW(hKey, kFlagValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwFlag),
                   sizeof(dwFlag));
    WCHAR szAction[kActionWriteBytes / sizeof(WCHAR)];
    std::memset(szAction, 0, sizeof(szAction));
    std::memcpy(szAction, kScanAction, sizeof(kScanAction));
    RegSetValueExW(hKey, kActionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(szAction),
                   kActionWriteBytes);
    RegCloseKey(hKey);
    return TRUE;
}

BOOL CVX_BarcodeWrapperApp::ClearHotKeyEntry(LPCWSTR lpszPath) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, lpszPath, 0, 0, &hKey) != ERROR_SUCCESS) return FALSE;
    RegDeleteValueW(hKey, kFlagValue);
    RegDeleteValueW(hKey, kActionValue);
    RegCloseKey(hKey);
    return TRUE;
}

void CVX_BarcodeWrapperApp::LoadHotKeyArray(HWND hWnd) {
    TRACE_SCOPE("CVX_BarcodeWrapperApp::LoadHotKeyArray");
    m_arrHotKey.RemoveAll();
    DWORD dwList[SCAN_KEY_LIST_SIZE];
    GetHotKey(dwList);
    s_hHotKeyWnd = hWnd;
    for (int i = 0; i < SCAN_KEY_LIST_SIZE && dwList[i] != 0; ++i) {
        // The identifier is the key's own code; MOD_KEYUP asks for the
        // release too. A failed registration still lists the code.
        m_arrHotKey.Add(dwList[i]);
        RegisterHotKey(hWnd, static_cast<int>(dwList[i]), MOD_KEYUP, dwList[i]);
    }
}

void CVX_BarcodeWrapperApp::UnregisterHotKeyArray(HWND hWnd) {
    // A second open empties m_arrHotKey without unregistering (LoadHotKey);
    // the codes the window still lists in g_arrHotKey stay registered, so
    // they are unregistered here as well, or they would outlive the close.
    for (int i = 0; i < g_arrHotKey.GetSize(); ++i) {
        const DWORD dwCode = g_arrHotKey.GetAt(i);
        if (!IsListed(m_arrHotKey, dwCode)) UnregisterScanKey(hWnd, dwCode);
    }
    for (int i = 0; i < m_arrHotKey.GetSize(); ++i) UnregisterScanKey(hWnd, m_arrHotKey.GetAt(i));
    m_arrHotKey.RemoveAll();
}

int32_t WINAPI VXBarcodeSetVX3ScanKey(VX3_SCANKEY stScanKey) {
    TRACE_SCOPE("VXBarcodeSetVX3ScanKey");
    theApp.UnregisterHotKeyArray(g_hMsgWnd);
    DWORD dwList[SCAN_KEY_LIST_SIZE] = {};
    const DWORD* pdwTable = VX3AssigningTable(theApp.m_nOSVersion, theApp.m_nPDAModel);
    if (pdwTable != nullptr) {
        int n = 0;
        for (int f = 0; f < 4; ++f) {
            if (stScanKey.bScanKey[f] != 0) dwList[n++] = pdwTable[f];
        }
    }
    ApplyScanKeys(dwList);
    return 1;
}

int32_t WINAPI VXBarcodeGetVX3ScanKey(VX3_SCANKEY* pstScanKey) {
    TRACE_SCOPE("VXBarcodeGetVX3ScanKey");
    if (pstScanKey == nullptr) return -1;
    DWORD dwList[SCAN_KEY_LIST_SIZE];
    theApp.GetHotKey(dwList);
    ReportFlags(dwList, VX3ReadingTable(theApp.m_nOSVersion, theApp.m_nPDAModel), 4,
                pstScanKey->bScanKey);
    return 1;
}

int32_t WINAPI VXBarcodeSetVX7ScanKey(VX7_SCANKEY stScanKey) {
    TRACE_SCOPE("VXBarcodeSetVX7ScanKey");
    theApp.UnregisterHotKeyArray(g_hMsgWnd);
    DWORD dwList[SCAN_KEY_LIST_SIZE] = {};
    const DWORD* pdwTable = VX7Table(theApp.m_nOSVersion);
    if (pdwTable != nullptr) {
        int n = 0;
        for (int f : kVX7FlagOrder) {
            if (stScanKey.bScanKey[f] != 0) dwList[n++] = pdwTable[f];
        }
    }
    ApplyScanKeys(dwList);
    return 1;
}

int32_t WINAPI VXBarcodeGetVX7ScanKey(VX7_SCANKEY* pstScanKey) {
    TRACE_SCOPE("VXBarcodeGetVX7ScanKey");
    if (pstScanKey == nullptr) return -1;
    DWORD dwList[SCAN_KEY_LIST_SIZE];
    theApp.GetHotKey(dwList);
    ReportFlags(dwList, VX7Table(theApp.m_nOSVersion), 8, pstScanKey->bScanKey);
    return 1;
}
