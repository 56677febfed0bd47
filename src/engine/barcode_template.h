// The engine binding: identification of the release, model and engine, the
// choice of the engine library, and the bound entry points forwarded to.
#pragma once

#include "engine/engine_contract.h"
#include "platform/afx.h"
#include "platform/windows.h"

// The engine type named by the platform's Module.inf, once found; -1 before.
extern int g_nModuleInfType;

class CBarcodeTemplate {
public:
    CBarcodeTemplate();
    ~CBarcodeTemplate();

    // Release and model (refresh m_nOSVersion / m_nPDAModel).
    int GetOSVersion();
    int GetPDAModel();

    // Engine detection. lpBuffer holds at least 30 characters.
    BOOL GetStorageFolder(LPWSTR lpBuffer);
    int GetBarcodeTypeFromModuleInf();
    int GetReadDipSwitch();
    int GetBarcodeTypeCE6AndWM();
    int GetBarcodeType();

    // Library selection.
    CString GetAppFolder();
    CString GetPlatformAppFolder();
    CString GetBarcodeDllName(int nType);

    // Binding.
    bool LoadBarcodeLIB();
    void FreeBarcodeLIB();

    // Forwarding operations: the engine's result, or -1 (-13 for the
    // time-out pair) when the entry is not bound.
    int BarcodeOpen();
    int BarcodeClose();
    int BarcodeSetWindow(HWND hWnd);
    int BarcodeScanStart();
    int BarcodeScanStop();
    int BarcodeSetReceiveType(DWORD dwType);
    int BarcodeSetTimeOut(INT_PTR nArg);
    int BarcodeGetTimeOut(INT_PTR nArg);
    int BarcodeSetSoundType(INT_PTR nArg1, INT_PTR nArg2);
    int BarcodeGetSoundType(INT_PTR nArg1, INT_PTR nArg2);
    int BarcodeSetSoundPath(INT_PTR nArg1, INT_PTR nArg2);
    int BarcodeGetSoundPath(INT_PTR nArg1, INT_PTR nArg2);

    int m_nOSVersion;
    int m_nPDAModel;
    BARCODE_LIB m_cBarcodeLIB;
    HMODULE m_hBarcodeLIB;
};
