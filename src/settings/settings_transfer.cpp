// The settings-file exports: moving an engine's settings files between the
// platform application folder and an application's own folder.
#include "VX_BarcodeWrapper.h"
#include "core/app.h"
#include "diag/diag.h"
#include "platform/windows.h"

namespace {

// Settings files of each engine type, in the order they are handled.
const LPCWSTR kIT5x00Files[] = {TEXT("Barcode2DAdd.dat"), TEXT("Barcode2DSetting.dat"),
                                TEXT("Barcode2DDetailSetting.dat"), nullptr};
const LPCWSTR kGEN6Files[] = {TEXT("BarcodeGEN6Added.dat"), TEXT("BarcodeGEN6Basic.dat"),
                              TEXT("BarcodeGEN6DetailSetting.dat"), TEXT("BarcodeGEN6Enable.dat"), nullptr};
const LPCWSTR kSE4500Files[] = {TEXT("BarcodeSE4500Enable.dat"), TEXT("BarcodeSE4500DetailSetting.dat"),
                                nullptr};

const LPCWSTR* SettingsFiles(int nType) {
    switch (nType) {
        case 1:
            return kIT5x00Files;
        case 2:
            return kGEN6Files;
        case 3:
        case 5:
            return kSE4500Files;
        default:
            return nullptr;
    }
}

enum class Direction { ToApplication, ToPlatform };

int TransferSettings(LPCWSTR pszFolder, Direction direction) {
    CBarcodeTemplate& binding = theApp.m_cBarcodeTemplate;
    const int nType = binding.GetBarcodeType();
    if (nType == -1 || nType == 0) return -13;
    // The SE4500's files can be fetched but not handed back.
    if (direction == Direction::ToPlatform && nType == 3) return -13;

    WCHAR szStorage[255] = {};
    if (!binding.GetStorageFolder(szStorage)) return -1;

    CString strPlatformFolder;
    strPlatformFolder.Format(TEXT("%s\\"), szStorage);
    switch (binding.GetOSVersion()) {
        case 1:
        case 2:
            strPlatformFolder += TEXT("QZApp\\");
            break;
        case 3:
            strPlatformFolder += TEXT("VOXAApp\\VX_BarcodeTray\\");
            break;
        default:
            break;
    }

    // The caller's folder may be of any length: it is joined as a string,
    // never through a fixed buffer.
    CString strAppFolder;
    if (pszFolder == nullptr) {
        strAppFolder = theApp.GetCurrentFilePath();
    } else {
        strAppFolder = pszFolder;
        if (strAppFolder.IsEmpty() || strAppFolder[strAppFolder.GetLength() - 1] != TEXT('\\'))
            strAppFolder += TEXT('\\');
    }

    if (nType == 6) return -13;
    const LPCWSTR* files = SettingsFiles(nType);
    if (files == nullptr) return 1;

    if (direction == Direction::ToApplication) {
        for (const LPCWSTR* file = files; *file; ++file)
            CopyFileW(strPlatformFolder + *file, strAppFolder + *file, FALSE);
        return 1;
    }

    BOOL copied[4] = {};  // no engine has more settings files
    size_t n = 0;
    for (const LPCWSTR* file = files; *file; ++file, ++n)
        copied[n] = CopyFileW(strAppFolder + *file, strPlatformFolder + *file, FALSE);
    // Only a file whose copy arrived may leave the application's folder. A
    // folder that is the platform folder itself loses nothing: a file copied
    // onto itself is refused, so it is not deleted either.
    size_t i = 0;
    for (const LPCWSTR* file = files; *file; ++file, ++i)
        if (copied[i]) DeleteFileW(strAppFolder + *file);
    return 1;
}

}  // namespace

int32_t WINAPI VXBarcodeGetBarcodeSetting(const VX_WCHAR* pszFolder) {
    TRACE_SCOPE("VXBarcodeGetBarcodeSetting");
    return TransferSettings(pszFolder, Direction::ToApplication);
}

int32_t WINAPI VXBarcodeSetBarcodeSetting(const VX_WCHAR* pszFolder) {
    TRACE_SCOPE("VXBarcodeSetBarcodeSetting");
    return TransferSettings(pszFolder, Direction::ToPlatform);
}
