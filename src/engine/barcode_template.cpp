// The engine binding: loading the engine library of the fitted engine,
// binding its export family into m_cBarcodeLIB, and forwarding to it.
#include "engine/barcode_template.h"

#include <cstring>

#include "device/registry_key.h"
#include "diag/diag.h"

namespace {

const WCHAR kBarcodeKey[] = u"Quazenport\\Barcode";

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
    BindEntry(h, lib.pfnQZBarcodeOpen, u"QZScannerOpen");
    BindEntry(h, lib.pfnQZBarcodeClose, u"QZScannerClose");
    BindEntry(h, lib.pfnQZBarcodeSetWindow, u"QZScannerSetWindow");
    BindEntry(h, lib.pfnQZBarcodeScanStart, u"QZScannerScanStart");
    BindEntry(h, lib.pfnQZBarcodeScanStop, u"QZScannerScanStop");
    BindEntry(h, lib.pfnQZBarcodeSetReceiveType, u"QZScannerSetReceiveType");
    BindEntry(h, lib.pfnQZBarcodeSetTimeOut, u"QZScannerSetTimeOut");
    BindEntry(h, lib.pfnQZBarcodeGetTimeOut, u"QZScannerGetTimeOut");
    BindEntry(h, lib.pfnQZBarcodeSetSoundType, u"QZScannerSetSoundType");
    BindEntry(h, lib.pfnQZBarcodeGetSoundType, u"QZScannerGetSoundType");
    BindEntry(h, lib.pfnQZBarcodeSetSoundPath, u"QZScannerSetSoundPath");
    BindEntry(h, lib.pfnQZBarcodeGetSoundPath, u"QZScannerGetSoundPath");
}

// Slots 0 to 11 of the imager family (engine types 1, 2, 3, 5 and 6); the
// EX25 library has no time-out entries, so slots 6 and 7 stay null for it.
void BindImagerGeneral(HMODULE h, BARCODE_LIB& lib, bool bHasTimeOut) {
    BindEntry(h, lib.pfnQZBarcodeOpen, u"QZImagerOpen");
    BindEntry(h, lib.pfnQZBarcodeClose, u"QZImagerClose");
    BindEntry(h, lib.pfnQZBarcodeSetWindow, u"QZImagerSetWindow");
    BindEntry(h, lib.pfnQZBarcodeScanStart, u"QZImagerScanStart");
    BindEntry(h, lib.pfnQZBarcodeScanStop, u"QZImagerScanStop");
    BindEntry(h, lib.pfnQZBarcodeSetReceiveType, u"QZImagerSetReceiveType");
    if (bHasTimeOut) {
        BindEntry(h, lib.pfnQZBarcodeSetTimeOut, u"QZImagerSetTimeOut");
        BindEntry(h, lib.pfnQZBarcodeGetTimeOut, u"QZImagerGetTimeOut");
    } else {
        lib.pfnQZBarcodeSetTimeOut = nullptr;
        lib.pfnQZBarcodeGetTimeOut = nullptr;
    }
    BindEntry(h, lib.pfnQZBarcodeSetSoundType, u"QZImagerSetSoundType");
    BindEntry(h, lib.pfnQZBarcodeGetSoundType, u"QZImagerGetSoundType");
    BindEntry(h, lib.pfnQZBarcodeSetSoundPath, u"QZImagerSetSoundPath");
    BindEntry(h, lib.pfnQZBarcodeGetSoundPath, u"QZImagerGetSoundPath");
}

// The slots of one engine type; the same export name goes into a different
// slot per engine library because its arguments differ.
void BindEngineType(HMODULE h, BARCODE_LIB& lib, int nType) {
    switch (nType) {
        case 0:  // SE955/SE965
            BindScannerGeneral(h, lib);
            BindEntry(h, lib.pfnQZScannerSetEnable, u"QZScannerSetEnable");
            BindEntry(h, lib.pfnQZScannerIsEnable, u"QZScannerIsEnable");
            BindEntry(h, lib.pfnQZBarcodeSetAllEnable, u"QZScannerSetAllEnable");
            BindEntry(h, lib.pfnQZBarcodeSetAllDisable, u"QZScannerSetAllDisable");
            break;
        case 4:  // N4313
            BindScannerGeneral(h, lib);
            BindEntry(h, lib.pfnQZScannerSetSymboleEnable, u"QZScannerSetSymboleEnable");
            BindEntry(h, lib.pfnQZScannerGetSymboleEnable, u"QZScannerGetSymboleEnable");
            BindEntry(h, lib.pfnQZBarcodeSetALLSymboleEnable, u"QZScannerSetALLSymboleEnable");
            break;
        case 1:  // IT5x00
            BindImagerGeneral(h, lib, true);
            BindEntry(h, lib.pfnQZImagerSetEnable, u"QZImagerSetEnable");
            BindEntry(h, lib.pfnQZImagerIsEnable, u"QZImagerIsEnable");
            BindEntry(h, lib.pfnQZBarcodeSetAllEnable, u"QZImagerSetAllEnable");
            BindEntry(h, lib.pfnQZBarcodeSetAllDisable, u"QZImagerSetAllDisable");
            break;
        case 2:  // N56xx
            BindImagerGeneral(h, lib, true);
            BindEntry(h, lib.pfnQZImagerGEN6SetSymboleEnable, u"QZImagerSetSymboleEnable");
            BindEntry(h, lib.pfnQZImagerGEN6GetSymboleEnable, u"QZImagerGetSymboleEnable");
            break;
        case 3:  // SE4500
        case 5:  // SE4750
            BindImagerGeneral(h, lib, true);
            BindEntry(h, lib.pfnQZImagerSE4500SetSymboleEnable, u"QZImagerSetSymboleEnable");
            BindEntry(h, lib.pfnQZImagerSE4500GetSymboleEnable, u"QZImagerGetSymboleEnable");
            BindEntry(h, lib.pfnQZBarcodeSetAllEnable, u"QZImagerSetSymboleAllEnable");
            BindEntry(h, lib.pfnQZBarcodeSetAllDisable, u"QZImagerSetSymboleAllDisable");
            break;
        case 6:  // EX25
            BindImagerGeneral(h, lib, false);
            BindEntry(h, lib.pfnQZImagerEX25SetSymboleEnable, u"QZImagerSetSymboleEnable");
            BindEntry(h, lib.pfnQZImagerEX25GetSymboleEnable, u"QZImagerGetSymboleEnable");
            BindEntry(h, lib.pfnQZBarcodeSetALLSymboleEnable, u"QZImagerSetALLSymboleEnable");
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
    DebugPrint(0, u"Loadlib Path [%s]\r\n", static_cast<LPCWSTR>(strFolder));

    // The engine library and the support check read the folder back from here.
    RegistryKey cKey;
    if (cKey.Create(HKEY_LOCAL_MACHINE, kBarcodeKey)) {
        cKey.SetDword(u"UseLocalSetting", 1);
        cKey.SetString(u"BarcodePath", strFolder, static_cast<DWORD>(strFolder.GetLength()));
        cKey.Close();
    }

    // With an empty folder the bare name goes to the loader, which looks it
    // up in the platform's own search folders.
    CString strPath = strFolder + strDllName;
    DebugPrint(0, u"[%s]\r\n", static_cast<LPCWSTR>(strPath));
    m_hBarcodeLIB = LoadLibraryW(strPath);
    if (m_hBarcodeLIB == nullptr) {
        DebugPrint(1, u"[%s] LoadLibrary fail.\r\n", static_cast<LPCWSTR>(strPath));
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
            cKey.SetDword(u"UseLocalSetting", 0);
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
        DebugPrint(2, u"hWnd == NULL\r\n");
        return -1;
    }
    if (m_cBarcodeLIB.pfnQZBarcodeSetWindow == nullptr) {
        DebugPrint(2, u"m_cBarcodeLIB.pfnQZBarcodeSetWindow == NULL\r\n");
        return -1;
    }
    // The platform's handles are 32 bits wide; the line shows the handle so.
    DebugPrint(3, u"CBarcodeTemplate::BarcodeSetWindow hWnd : 0x%X\r\n",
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
