// The application object's support check: the engine library's minor
// version, the matrix of engine, release and version, and its report lines.
#include <cstring>

#include "core/app.h"
#include "device/fixed_text.h"
#include "device/registry_key.h"
#include "diag/diag.h"

namespace {

// Decides whether the fitted engine is supported on this terminal and reports what it found.
// DllEnable gathers three facts: the version number of the engine library, the engine type and the
// OS release code, the last two from m_cBarcodeTemplate. It prints a line for the type and one for
// the release, then applies the support matrix. The version comes from GetDllMinorVersion, which
// finds the library through the BarcodePath value that LoadBarcodeLIB writes to the registry.
LPCWSTR EngineReportLine(int nType) {
    switch (nType) {
        case -1:
            return TEXT("Barcode UNKNOWN\r\n");
        case 0:
            return TEXT("BARCODE\t[SE955/965]\r\n");
        case 1:
            return TEXT("BARCODE\t[IT5x00]\r\n");
        case 2:
            return TEXT("BARCODE\t[N56xx]\r\n");
        case 3:
            return TEXT("BARCODE\t[SE4500]\r\n");
        case 4:
            return TEXT("BARCODE\t[N4313]\r\n");
        case 5:
            return TEXT("BARCODE\t[SE4750]\r\n");
        case 6:
            return TEXT("BARCODE\t[EX25]\r\n");
        default:
            return nullptr;
    }
}

// The codes are those GetOSVersion assigns: 1 for release 5.0, 2 for any release with major number
// 6, 3 for 5.2, and 0 for the rest.
LPCWSTR OSReportLine(int nOSVersion) {
    switch (nOSVersion) {
        case 0:
            return TEXT("UNKNOWN OS\r\n");
        case 1:
            return TEXT("OS\t\t[WCE 5.0]\r\n");
        case 2:
            return TEXT("OS\t\t[WCE 6.0]\r\n");
        case 3:
            return TEXT("OS\t\t[WM 6.5]\r\n");
        default:
            return nullptr;
    }
}

}  // namespace

CString CVX_BarcodeWrapperApp::GetCurrentFilePath() {
    CFuncTrace trace("CVX_BarcodeWrapperApp::GetCurrentFilePath");
    WCHAR szPath[256];
    memset(szPath, 0, sizeof(szPath));
    GetModuleFileNameW(nullptr, szPath, 255);
    CString strPath(szPath);
    // ReverseFind gives -1 when there is no backslash, so Left(0) returns an empty string. For
    // "\App\a.exe" it gives 4, and Left(5) keeps "\App\" with its backslash.
    return strPath.Left(strPath.ReverseFind(TEXT('\\')) + 1);
}

int CVX_BarcodeWrapperApp::GetDllMinorVersion() {
    CFuncTrace trace("CVX_BarcodeWrapperApp::GetDllMinorVersion");
    int nVersion = -1;
    RegistryKey key(HKEY_LOCAL_MACHINE, TEXT("Quazenport\\Barcode"));
    if (!key.IsOpen()) return -1;

    // A path that does not fit leaves the buffer empty: the probe then looks
    // for the file name alone.
    WCHAR szFolder[255];
    QueryTerminatedString(key, TEXT("BarcodePath"), szFolder, 255);
    CString strPath(szFolder);

    // The EX25's library is never probed: its support does not depend on
    // the version, and neither does "no engine".
    int nType = m_cBarcodeTemplate.GetBarcodeType();
    // LoadBarcodeLIB stores the folder with its closing backslash, so the file name is appended
    // directly.
    if (nType >= 0 && nType <= 5) strPath += m_cBarcodeTemplate.GetBarcodeDllName(nType);

    DWORD dwHandle = 0;
    DWORD dwSize = GetFileVersionInfoSizeW(strPath, &dwHandle);
    if (dwSize != 0) {
        BYTE* pBlock = new BYTE[dwSize + 1];
        memset(pBlock, 0, dwSize + 1);
        if (GetFileVersionInfoW(strPath, 0, dwSize, pBlock)) {
            VS_FIXEDFILEINFO* pInfo = nullptr;
            UINT nLength = 0;
            if (VerQueryValueW(pBlock, TEXT("\\"), reinterpret_cast<LPVOID*>(&pInfo), &nLength) &&
                pInfo != nullptr) {
                nVersion = (int)(pInfo->dwFileVersionLS % 65536);
            }
        }
        delete[] pBlock;
    }
    key.Close();
    // Still -1 if any step failed, which is below every minimum that DllEnable tests.
    return nVersion;
}

BOOL CVX_BarcodeWrapperApp::DllEnable() {
    CFuncTrace trace("CVX_BarcodeWrapperApp::DllEnable");
    BOOL bEnable = FALSE;
    int nVersion = GetDllMinorVersion();
    int nType = m_cBarcodeTemplate.GetBarcodeType();
    // This call also stores the code in the template, where GetPlatformAppFolder reads it to
    // choose the subfolder.
    int nOSVersion = m_cBarcodeTemplate.GetOSVersion();

    LPCWSTR lpszLine = EngineReportLine(nType);
    // The line is passed as the format string itself, so the report texts must not contain a
    // percent sign.
    if (lpszLine != nullptr) DebugPrint(0, lpszLine);
    lpszLine = OSReportLine(nOSVersion);
    if (lpszLine != nullptr) DebugPrint(0, lpszLine);

    bool bNewRelease = nOSVersion == 2 || nOSVersion == 3;
    switch (nType) {
        case 0:
            bEnable = TRUE;
            break;
        case 1:
            // The minimum depends on the release: version 18 passes on codes 2 and 3 but not on
            // code 1, which needs 21. For type 2 below, the older release has the lower minimum,
            // so version 9 passes only on code 1.
            bEnable = (nOSVersion == 1 && nVersion >= 21) || (bNewRelease && nVersion >= 16);
            break;
        case 2:
            bEnable = (nOSVersion == 1 && nVersion >= 8) || (bNewRelease && nVersion >= 10);
            break;
        case 3:
        case 4:
        case 5:
        case 6:
            // For these engines the release alone decides, so an unreadable library version does
            // not matter. With release code 0, only type 0 is enabled.
            bEnable = bNewRelease;
            break;
        default:
            break;
    }
    return bEnable;
}
