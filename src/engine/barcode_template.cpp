// The engine binding: loading the engine library of the fitted engine,
// binding its export family into m_cBarcodeLIB, and forwarding to it.
#include "engine/barcode_template.h"

#include <cstring>

#include "device/registry_key.h"
#include "diag/diag.h"

namespace {

const WCHAR kBarcodeKey[] = TEXT("Quazenport\\Barcode");

// Resolves one export by its UTF-16 name into a slot; a missing export (or
// one the platform hides) leaves the slot null.
template <class PFN>
void BindEntry(HMODULE hLib, PFN& slot, LPCWSTR lpName) {
    // Through the generic function pointer type: the entry's real type is
    // the one its family declares.
    FARPROC pfnEntry = GetProcAddressW(hLib, lpName);
    slot = reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(pfnEntry));
}

// Slots 0 to 11 of the scanner family (engine types 0 and 4).
void BindScannerGeneral(HMODULE h, BARCODE_LIB& lib) {
    BindEntry(h, lib.pfnQZBarcodeOpen, TEXT("QZScannerOpen"));
    BindEntry(h, lib.pfnQZBarcodeClose, TEXT("QZScannerClose"));
    BindEntry(h, lib.pfnQZBarcodeSetWindow, TEXT("QZScannerSetWindow"));
    BindEntry(h, lib.pfnQZBarcodeScanStart, TEXT("QZScannerScanStart"));
    BindEntry(h, lib.pfnQZBarcodeScanStop, TEXT("QZScannerScanStop"));
    BindEntry(h, lib.pfnQZBarcodeSetReceiveType, TEXT("QZScannerSetReceiveType"));
    BindEntry(h, lib.pfnQZBarcodeSetTimeOut, TEXT("QZScannerSetTimeOut"));
    BindEntry(h, lib.pfnQZBarcodeGetTimeOut, TEXT("QZScannerGetTimeOut"));
    BindEntry(h, lib.pfnQZBarcodeSetSoundType, TEXT("QZScannerSetSoundType"));
    BindEntry(h, lib.pfnQZBarcodeGetSoundType, TEXT("QZScannerGetSoundType"));
    BindEntry(h, lib.pfnQZBarcodeSetSoundPath, TEXT("QZScannerSetSoundPath"));
    BindEntry(h, lib.pfnQZBarcodeGetSoundPath, TEXT("QZScannerGetSoundPath"));
}

// Slots 0 to 11 of the imager family (engine types 1, 2, 3, 5 and 6); the
// EX25 library has no time-out entries, so slots 6 and 7 stay null for it.
void BindImagerGeneral(HMODULE h, BARCODE_LIB& lib, bool bHasTimeOut) {
    BindEntry(h, lib.pfnQZBarcodeOpen, TEXT("QZImagerOpen"));
    BindEntry(h, lib.pfnQZBarcodeClose, TEXT("QZImagerClose"));
    BindEntry(h, lib.pfnQZBarcodeSetWindow, TEXT("QZImagerSetWindow"));
    BindEntry(h, lib.pfnQZBarcodeScanStart, TEXT("QZImagerScanStart"));
    BindEntry(h, lib.pfnQZBarcodeScanStop, TEXT("QZImagerScanStop"));
    BindEntry(h, lib.pfnQZBarcodeSetReceiveType, TEXT("QZImagerSetReceiveType"));
    if (bHasTimeOut) {
        BindEntry(h, lib.pfnQZBarcodeSetTimeOut, TEXT("QZImagerSetTimeOut"));
        BindEntry(h, lib.pfnQZBarcodeGetTimeOut, TEXT("QZImagerGetTimeOut"));
    } else {
        lib.pfnQZBarcodeSetTimeOut = nullptr;
        lib.pfnQZBarcodeGetTimeOut = nullptr;
    }
    BindEntry(h, lib.pfnQZBarcodeSetSoundType, TEXT("QZImagerSetSoundType"));
    BindEntry(h, lib.pfnQZBarcodeGetSoundType, TEXT("QZImagerGetSoundType"));
    BindEntry(h, lib.pfnQZBarcodeSetSoundPath, TEXT("QZImagerSetSoundPath"));
    BindEntry(h, lib.pfnQZBarcodeGetSoundPath, TEXT("QZImagerGetSoundPath"));
}

// The slots of one engine type; the same export name goes into a different
// slot per engine library because its arguments differ.
void BindEngineType(HMODULE h, BARCODE_LIB& lib, int nType) {
    switch (nType) {
        case 0:  // SE955/SE965
            BindScannerGeneral(h, lib);
            BindEntry(h, lib.pfnQZScannerSetEnable, TEXT("QZScannerSetEnable"));
            BindEntry(h, lib.pfnQZScannerIsEnable, TEXT("QZScannerIsEnable"));
            BindEntry(h, lib.pfnQZBarcodeSetAllEnable, TEXT("QZScannerSetAllEnable"));
            BindEntry(h, lib.pfnQZBarcodeSetAllDisable, TEXT("QZScannerSetAllDisable"));
            break;
        case 4:  // N4313
            BindScannerGeneral(h, lib);
            BindEntry(h, lib.pfnQZScannerSetSymboleEnable, TEXT("QZScannerSetSymboleEnable"));
            BindEntry(h, lib.pfnQZScannerGetSymboleEnable, TEXT("QZScannerGetSymboleEnable"));
            BindEntry(h, lib.pfnQZBarcodeSetALLSymboleEnable, TEXT("QZScannerSetALLSymboleEnable"));
            break;
        case 1:  // IT5x00
            BindImagerGeneral(h, lib, true);
            BindEntry(h, lib.pfnQZImagerSetEnable, TEXT("QZImagerSetEnable"));
            BindEntry(h, lib.pfnQZImagerIsEnable, TEXT("QZImagerIsEnable"));
            BindEntry(h, lib.pfnQZBarcodeSetAllEnable, TEXT("QZImagerSetAllEnable"));
            BindEntry(h, lib.pfnQZBarcodeSetAllDisable, TEXT("QZImagerSetAllDisable"));
            break;
        case 2:  // N56xx
            BindImagerGeneral(h, lib, true);
            BindEntry(h, lib.pfnQZImagerGEN6SetSymboleEnable, TEXT("QZImagerSetSymboleEnable"));
            BindEntry(h, lib.pfnQZImagerGEN6GetSymboleEnable, TEXT("QZImagerGetSymboleEnable"));
            break;
        case 3:  // SE4500
        case 5:  // SE4750
            BindImagerGeneral(h, lib, true);
            BindEntry(h, lib.pfnQZImagerSE4500SetSymboleEnable, TEXT("QZImagerSetSymboleEnable"));
            BindEntry(h, lib.pfnQZImagerSE4500GetSymboleEnable, TEXT("QZImagerGetSymboleEnable"));
            BindEntry(h, lib.pfnQZBarcodeSetAllEnable, TEXT("QZImagerSetSymboleAllEnable"));
            BindEntry(h, lib.pfnQZBarcodeSetAllDisable, TEXT("QZImagerSetSymboleAllDisable"));
            break;
        case 6:  // EX25
            BindImagerGeneral(h, lib, false);
            BindEntry(h, lib.pfnQZImagerEX25SetSymboleEnable, TEXT("QZImagerSetSymboleEnable"));
            BindEntry(h, lib.pfnQZImagerEX25GetSymboleEnable, TEXT("QZImagerGetSymboleEnable"));
            BindEntry(h, lib.pfnQZBarcodeSetALLSymboleEnable, TEXT("QZImagerSetALLSymboleEnable"));
            break;
        default:  // no engine recognised: nothing is bound
            break;
    }
}

}  // namespace

CBarcodeTemplate::CBarcodeTemplate() : m_nOSVersion(0), m_nPDAModel(0), m_hBarcodeLIB(nullptr) {
    std::memset(&m_cBarcodeLIB, 0, sizeof(m_cBarcodeLIB));
}

CBarcodeTemplate::~CBarcodeTemplate() {}

bool CBarcodeTemplate::LoadBarcodeLIB() {
    CString strAppFolder = GetAppFolder();
    CString strPlatformFolder = GetPlatformAppFolder();
    int nType = GetBarcodeType();
    CString strDllName = GetBarcodeDllName(nType);

    // The program's own copy wins only when it can be opened for exclusive
    // writing: one that is read-only or held open elsewhere counts as absent.
    CString strFolder;
    CFile cLocalFile;
    if (cLocalFile.Open(strAppFolder + strDllName, CFile::modeWrite | CFile::shareExclusive)) {
        strFolder = strAppFolder;
        cLocalFile.Close();
    } else {
        strFolder = strPlatformFolder;
    }
    DebugPrint(0, TEXT("Loadlib Path [%s]\r\n"), static_cast<LPCWSTR>(strFolder));

    // The engine library and the support check read the folder back from here.
    RegistryKey cKey;
    if (cKey.Create(HKEY_LOCAL_MACHINE, kBarcodeKey)) {
        cKey.SetDword(TEXT("UseLocalSetting"), 1);
        cKey.SetString(TEXT("BarcodePath"), strFolder, static_cast<DWORD>(strFolder.GetLength()));
        cKey.Close();
    }

    // With an empty folder the bare name goes to the loader, which looks it
    // up in the platform's own search folders.
    CString strPath = strFolder + strDllName;
    DebugPrint(0, TEXT("[%s]\r\n"), static_cast<LPCWSTR>(strPath));
    m_hBarcodeLIB = LoadLibraryW(strPath);
    if (m_hBarcodeLIB == nullptr) {
        DebugPrint(1, TEXT("[%s] LoadLibrary fail.\r\n"), static_cast<LPCWSTR>(strPath));
        return false;
    }

    std::memset(&m_cBarcodeLIB, 0, sizeof(m_cBarcodeLIB));
    BindEngineType(m_hBarcodeLIB, m_cBarcodeLIB, nType);
    return true;
}

void CBarcodeTemplate::FreeBarcodeLIB() {
    {
        // The key is not created here: a terminal without it keeps none.
        RegistryKey cKey;
        if (cKey.Open(HKEY_LOCAL_MACHINE, kBarcodeKey, KEY_WRITE)) {
            cKey.SetDword(TEXT("UseLocalSetting"), 0);
        }
    }
    if (m_hBarcodeLIB != nullptr) {
        FreeLibrary(m_hBarcodeLIB);
        m_hBarcodeLIB = nullptr;
    }
}

int CBarcodeTemplate::BarcodeOpen() {
    if (m_cBarcodeLIB.pfnQZBarcodeOpen == nullptr) return -1;
    if (m_cBarcodeLIB.pfnQZBarcodeSetReceiveType != nullptr) {
        m_cBarcodeLIB.pfnQZBarcodeSetReceiveType(0);
    }
    return m_cBarcodeLIB.pfnQZBarcodeOpen(0);
}

int CBarcodeTemplate::BarcodeClose() {
    if (m_cBarcodeLIB.pfnQZBarcodeClose == nullptr) return -1;
    return m_cBarcodeLIB.pfnQZBarcodeClose(0);
}

int CBarcodeTemplate::BarcodeSetWindow(HWND hWnd) {
    if (hWnd == nullptr) {
        DebugPrint(2, TEXT("hWnd == NULL\r\n"));
        return -1;
    }
    if (m_cBarcodeLIB.pfnQZBarcodeSetWindow == nullptr) {
        DebugPrint(2, TEXT("m_cBarcodeLIB.pfnQZBarcodeSetWindow == NULL\r\n"));
        return -1;
    }
    // The platform's handles are 32 bits wide; the line shows the handle so.
    DebugPrint(3, TEXT("CBarcodeTemplate::BarcodeSetWindow hWnd : 0x%X\r\n"),
               static_cast<unsigned>(reinterpret_cast<UINT_PTR>(hWnd)));
    return m_cBarcodeLIB.pfnQZBarcodeSetWindow(hWnd);
}

int CBarcodeTemplate::BarcodeScanStart() {
    if (m_cBarcodeLIB.pfnQZBarcodeScanStart == nullptr) return -1;
    return m_cBarcodeLIB.pfnQZBarcodeScanStart(0);
}

int CBarcodeTemplate::BarcodeScanStop() {
    if (m_cBarcodeLIB.pfnQZBarcodeScanStop == nullptr) return -1;
    return m_cBarcodeLIB.pfnQZBarcodeScanStop();
}

int CBarcodeTemplate::BarcodeSetReceiveType(DWORD dwType) {
    if (m_cBarcodeLIB.pfnQZBarcodeSetReceiveType == nullptr) return -1;
    return m_cBarcodeLIB.pfnQZBarcodeSetReceiveType(dwType);
}

// The EX25 library has no time-out: the pair answers "not supported".
int CBarcodeTemplate::BarcodeSetTimeOut(INT_PTR nArg) {
    if (m_cBarcodeLIB.pfnQZBarcodeSetTimeOut == nullptr) return -13;
    return m_cBarcodeLIB.pfnQZBarcodeSetTimeOut(nArg);
}

int CBarcodeTemplate::BarcodeGetTimeOut(INT_PTR nArg) {
    if (m_cBarcodeLIB.pfnQZBarcodeGetTimeOut == nullptr) return -13;
    return m_cBarcodeLIB.pfnQZBarcodeGetTimeOut(nArg);
}

int CBarcodeTemplate::BarcodeSetSoundType(INT_PTR nArg1, INT_PTR nArg2) {
    if (m_cBarcodeLIB.pfnQZBarcodeSetSoundType == nullptr) return -1;
    return m_cBarcodeLIB.pfnQZBarcodeSetSoundType(nArg1, nArg2);
}

int CBarcodeTemplate::BarcodeGetSoundType(INT_PTR nArg1, INT_PTR nArg2) {
    if (m_cBarcodeLIB.pfnQZBarcodeGetSoundType == nullptr) return -1;
    return m_cBarcodeLIB.pfnQZBarcodeGetSoundType(nArg1, nArg2);
}

int CBarcodeTemplate::BarcodeSetSoundPath(INT_PTR nArg1, INT_PTR nArg2) {
    if (m_cBarcodeLIB.pfnQZBarcodeSetSoundPath == nullptr) return -1;
    return m_cBarcodeLIB.pfnQZBarcodeSetSoundPath(nArg1, nArg2);
}

int CBarcodeTemplate::BarcodeGetSoundPath(INT_PTR nArg1, INT_PTR nArg2) {
    if (m_cBarcodeLIB.pfnQZBarcodeGetSoundPath == nullptr) return -1;
    return m_cBarcodeLIB.pfnQZBarcodeGetSoundPath(nArg1, nArg2);
}
