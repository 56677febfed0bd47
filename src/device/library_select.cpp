// Where the engine library may lie and what it is called: the program's
// folder, the platform application folder, and the file name by engine type.
#include <cstring>

#include "engine/barcode_template.h"

namespace {

// The program's folder: its full name up to and including the last backslash.
CString ProgramFolder() {
    WCHAR szPath[256];
    memset(szPath, 0, sizeof(szPath));
    GetModuleFileNameW(nullptr, szPath, 255);
    CString strPath(szPath);
    return strPath.Left(strPath.ReverseFind(TEXT('\\')) + 1);
}

LPCWSTR PlatformAppSubFolder(int nOSVersion) {
    switch (nOSVersion) {
        case 1:
        case 2:
            return TEXT("QZApp\\");
        case 3:
            return TEXT("VOXAApp\\VX_BarcodeTray\\");
        default:
            return TEXT("");
    }
}

}  // namespace

CString CBarcodeTemplate::GetAppFolder() { return ProgramFolder(); }

CString CBarcodeTemplate::GetPlatformAppFolder() {
    WCHAR szFolder[30];
    memset(szFolder, 0, sizeof(szFolder));
    if (!GetStorageFolder(szFolder)) return CString();
    return CString(szFolder) + TEXT("\\") + PlatformAppSubFolder(m_nOSVersion);
}

CString CBarcodeTemplate::GetBarcodeDllName(int nType) {
    switch (nType) {
        case 0:
            return CString(TEXT("QZ_Barcode1D.dll"));
        case 1:
            return CString(TEXT("QZ_Barcode2D.dll"));
        case 2:
            return CString(TEXT("QZ_Barcode2D_GEN6.dll"));
        case 3:
        case 5:
            // The SE4500 and the SE4750 share one engine library.
            return CString(TEXT("QZ_Barcode2D_SE4500.dll"));
        case 4:
            return CString(TEXT("QZ_Barcode1D_N4313.dll"));
        case 6:
            return CString(TEXT("QZ_Barcode2D_EX25.dll"));
        default:
            return CString();
    }
}
