// Scan engine detection: the storage folder, the platform's Module.inf and
// the board's engine-selection switch (registry values or the DIO1 driver).
#include <cstring>

#include "device/fixed_text.h"
#include "device/registry_key.h"
#include "diag/diag.h"
#include "engine/barcode_template.h"

int g_nModuleInfType = -1;

namespace {

const int kFolderChars = 30;
const DWORD kModuleInfBytes = 256;

// The storage manager's profile whose "Folder" names the flash store.
LPCWSTR StorageProfileKey(int nOSVersion) {
    switch (nOSVersion) {
        case 1:
            return TEXT("System\\StorageManager\\Profiles\\GeOSNFD\\FATFS");
        case 2:
            return TEXT("System\\StorageManager\\Profiles\\NAND\\FATFS");
        case 3:
            return TEXT("System\\StorageManager\\Profiles\\MSFlash_user");
        default:
            // An empty sub-key path opens HKEY_LOCAL_MACHINE itself.
            return TEXT("");
    }
}

LPCWSTR ModuleInfPath(int nOSVersion) {
    return nOSVersion == 3 ? TEXT("VOXAApp\\VX_BarcodeTray\\Module.inf") : TEXT("QZApp\\Module.inf");
}

struct ModuleName {
    LPCWSTR lpszName;
    int nType;
    LPCWSTR lpszConsoleLine;  // null: nothing is written
};
const ModuleName kModuleNames[] = {
    {TEXT("SE955"), 0, TEXT("FILE::SE955\r\n")}, {TEXT("IT5300"), 1, TEXT("FILE::IT5300\r\n")},
    {TEXT("N5600"), 2, TEXT("FILE::N5600\r\n")}, {TEXT("SE4500"), 3, TEXT("FILE::SE4500\r\n")},
    {TEXT("SE4750"), 5, nullptr},           {TEXT("N4313"), 4, TEXT("FILE::N4313\r\n")},
    {TEXT("EX25"), 6, TEXT("FILE::EX25\r\n")},
};

// Reads a 32-bit value into a zeroed variable; false when it cannot be read.
bool ReadRegDword(HKEY hKey, LPCWSTR lpValueName, DWORD* pdwValue) {
    DWORD dwData = 0;
    DWORD cbData = sizeof(dwData);
    if (RegQueryValueExW(hKey, lpValueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(&dwData),
                         &cbData) != ERROR_SUCCESS) {
        return false;
    }
    *pdwValue = dwData;
    return true;
}

// Opens the key (options 0, access 0) and reads one 32-bit value of it.
bool ReadKeyDword(LPCWSTR lpSubKey, LPCWSTR lpValueName, DWORD* pdwValue) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, lpSubKey, 0, 0, &hKey) != ERROR_SUCCESS) return false;
    bool bRead = ReadRegDword(hKey, lpValueName, pdwValue);
    RegCloseKey(hKey);
    return bRead;
}

// Reads the board's engine-selection switch through the digital I/O driver:
// bit 0 set is the IT5x00 (1), clear the SE955 (0); -1 after a message box
// when the driver cannot be opened or read.
int ReadDio1Switch(DWORD* pdwValue) {
    HANDLE hDevice = CreateFileW(TEXT("DIO1:"), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hDevice == INVALID_HANDLE_VALUE) {
        AfxMessageBox(TEXT("DipSwitch Read Error[1]!"), MB_OK);
        return -1;
    }
    DWORD dwData = 0;
    DWORD dwReturned = 0;
    BOOL bRead = DeviceIoControl(hDevice, IOCTL_DIO_READ, nullptr, 0, &dwData, sizeof(dwData),
                                 &dwReturned, nullptr);
    CloseHandle(hDevice);
    if (!bRead) {
        AfxMessageBox(TEXT("DipSwitch Read Error[2]!"), MB_OK);
        return -1;
    }
    *pdwValue = dwData;
    return (dwData & 1) ? 1 : 0;
}

}  // namespace

BOOL CBarcodeTemplate::GetStorageFolder(LPWSTR lpBuffer) {
    RegistryKey key(HKEY_LOCAL_MACHINE, StorageProfileKey(m_nOSVersion));
    if (!key.IsOpen()) return FALSE;
    // A missing value (or one that does not fit) leaves an empty name.
    QueryTerminatedString(key, TEXT("Folder"), lpBuffer, kFolderChars);
    key.Close();
    return TRUE;
}

int CBarcodeTemplate::GetBarcodeTypeFromModuleInf() {
    if (g_nModuleInfType != -1) return g_nModuleInfType;

    WCHAR szFolder[kFolderChars];
    memset(szFolder, 0, sizeof(szFolder));
    if (!GetStorageFolder(szFolder)) return g_nModuleInfType;

    CString strPath = CString(szFolder) + TEXT("\\") + ModuleInfPath(m_nOSVersion);
    CFile file;
    if (!file.Open(strPath, CFile::modeRead)) return -1;
    DebugPrint(0, TEXT("----> Module.inf found : %s \r\n"), (LPCWSTR)strPath);

    char szBytes[kModuleInfBytes];
    memset(szBytes, 0, sizeof(szBytes));
    UINT nRead = file.Read(szBytes, kModuleInfBytes);
    if (nRead > kModuleInfBytes) nRead = 0;
    // The text ends at the first zero byte or with the bytes read: 256 bytes
    // without a zero leave no room for a terminator.
    int nLength = 0;
    while ((UINT)nLength < nRead && szBytes[nLength] != 0) nLength++;

    WCHAR szText[kModuleInfBytes + 1];
    memset(szText, 0, sizeof(szText));
    if (nLength > 0) {
        int nChars = MultiByteToWideChar(CP_ACP, 0, szBytes, nLength, szText, kModuleInfBytes);
        if (nChars <= 0 || nChars > (int)kModuleInfBytes) nChars = 0;
        szText[nChars] = 0;
    }
    DebugPrint(0, TEXT("Module Name : %s\r\n"), szText);

    CString strName(szText);
    strName.Trim();
    for (const ModuleName& name : kModuleNames) {
        if (strName.Compare(name.lpszName) == 0) {
            // Straight to the debug console, whatever the diagnostic switches.
            if (name.lpszConsoleLine != nullptr) NKDbgPrintfW(TEXT("%s"), name.lpszConsoleLine);
            g_nModuleInfType = name.nType;
            break;
        }
    }
    file.Close();
    return g_nModuleInfType;
}

int CBarcodeTemplate::GetReadDipSwitch() {
    int nType = GetBarcodeTypeFromModuleInf();
    if (nType != -1) return nType;

    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("VOXA\\Version"), 0, 0, &hKey) != ERROR_SUCCESS) {
        // Boards that publish no version: the driver decides for every model.
        DWORD dwData = 0;
        nType = ReadDio1Switch(&dwData);
        if (nType != -1) {
            NKDbgPrintfW(TEXT("\t----> [GetReadDipSwitch] GetReadDipSwitch : %d -> %d\r\n"), (int)dwData,
                         nType);
        }
        return nType;
    }

    DWORD dwRevision = 0;
    if (!ReadRegDword(hKey, TEXT("BoardRevision"), &dwRevision)) {
        RegCloseKey(hKey);
        return -1;
    }

    DWORD dwData = 0;
    switch (m_nPDAModel) {
        case 1:
            if (dwRevision < 7) {
                nType = ReadDio1Switch(&dwData);
            } else if (ReadRegDword(hKey, TEXT("DIPSwitch"), &dwData)) {
                DebugPrint(0, TEXT("dwData : %X dwData & 0x50 : %X\r\n"), dwData, dwData & 0x50);
                // Windows CE 5.0 boards carry the engine in bits 0 and 4.
                switch (dwData & 0x11) {
                    case 0x01:
                        nType = 1;
                        break;
                    case 0x11:
                        nType = 2;
                        break;
                    default:
                        nType = 0;
                        break;
                }
            }
            break;
        case 3:
            nType = ReadDio1Switch(&dwData);
            break;
        default:
            break;
    }
    RegCloseKey(hKey);
    return nType;
}

int CBarcodeTemplate::GetBarcodeTypeCE6AndWM() {
    int nType = GetBarcodeTypeFromModuleInf();
    if (nType != -1) return nType;

    DWORD dwData = 0;
    switch (m_nPDAModel) {
        case 2:
        case 4: {
            static const int kScannerTypes[] = {0, 1, 3, 2, 5, 4, 6};
            if (ReadKeyDword(TEXT("VOXA\\DIPSW"), TEXT("Scanner"), &dwData) && dwData < 7) {
                nType = kScannerTypes[dwData];
            }
            break;
        }
        case 1: {
            // Without a readable board revision the board is taken for one
            // below revision 7, whose switch stands in "VOXA\DIPSW" "Switch":
            // that value is only published by boards that have it, so a
            // newer board without a revision still detects nothing rather
            // than a wrong engine.
            DWORD dwRevision = 0;
            bool bRevision = ReadKeyDword(TEXT("VOXA\\Version"), TEXT("BoardRevision"), &dwRevision);
            if (bRevision && dwRevision >= 7) {
                if (ReadKeyDword(TEXT("VOXA\\Version"), TEXT("DIPSwitch"), &dwData)) {
                    WCHAR szLine[64];
                    memset(szLine, 0, sizeof(szLine));
                    vxsnwprintf(szLine, 64, TEXT("-> Dip SW dwData : 0x%02X\r\n"), dwData);
                    OutputDebugStringW(szLine);
                    // These releases carry the engine in bits 0 and 1.
                    static const int kDipTypes[] = {0, 1, 0, 2};
                    nType = kDipTypes[dwData & 3];
                }
            } else if (ReadKeyDword(TEXT("VOXA\\DIPSW"), TEXT("Switch"), &dwData)) {
                nType = (dwData & 1) ? 1 : 0;
            }
            break;
        }
        case 3:
            if (ReadKeyDword(TEXT("VOXA\\Version"), TEXT("DIPSwitch"), &dwData)) {
                nType = (dwData & 1) ? 1 : 0;
            }
            break;
        default:
            break;
    }
    return nType;
}

int CBarcodeTemplate::GetBarcodeType() {
    switch (m_nOSVersion) {
        case 1:
            return GetReadDipSwitch();
        case 2:
        case 3:
            return GetBarcodeTypeCE6AndWM();
        default:
            return -1;
    }
}
