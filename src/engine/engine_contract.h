// What the library passes to the engine libraries: entry signatures, the
// flag records of the record-based engines and the read message.
#pragma once

#include "platform/windows.h"

#ifndef WM_QZSCANNER_READBARCODE
#define WM_QZSCANNER_READBARCODE 0x0464  // WM_USER + 100
#endif

// Flag record of the N56xx engine library: 47 words, one per symbology.
struct GEN6_SYMBOLOGY_FLAGS {
    DWORD dwFlag[47];
};
static_assert(sizeof(GEN6_SYMBOLOGY_FLAGS) == 188, "GEN6_SYMBOLOGY_FLAGS is 188 bytes");

// Flag record of the SE4500/SE4750 engine library: 42 words.
struct SE4500_SYMBOLOGY_FLAGS {
    DWORD dwFlag[42];
};
static_assert(sizeof(SE4500_SYMBOLOGY_FLAGS) == 168, "SE4500_SYMBOLOGY_FLAGS is 168 bytes");

// Entry signatures. Open, Close and ScanStart take 0; the time-out, sound
// type and sound path arguments are the caller's, pointer-sized.
typedef int(WINAPI* PFN_QZ_DWORD)(DWORD);
typedef int(WINAPI* PFN_QZ_VOID)();
typedef int(WINAPI* PFN_QZ_HWND)(HWND);
typedef int(WINAPI* PFN_QZ_ARG)(INT_PTR);
typedef int(WINAPI* PFN_QZ_ARG2)(INT_PTR, INT_PTR);
typedef int(WINAPI* PFN_QZ_CODE_FLAG)(int nCode, int nFlag);
typedef int(WINAPI* PFN_QZ_CODE_STATE)(int nCode, int* pnState);
typedef int(WINAPI* PFN_QZ_GEN6_SET)(GEN6_SYMBOLOGY_FLAGS stFlags);
typedef int(WINAPI* PFN_QZ_GEN6_GET)(GEN6_SYMBOLOGY_FLAGS* pstFlags);
typedef int(WINAPI* PFN_QZ_SE4500_SET)(SE4500_SYMBOLOGY_FLAGS stFlags);
typedef int(WINAPI* PFN_QZ_SE4500_GET)(SE4500_SYMBOLOGY_FLAGS* pstFlags);
typedef int(WINAPI* PFN_QZ_ALL)(int nEnable);

// The 27 bound entries, in slot order; null means not bound.
struct BARCODE_LIB {
    PFN_QZ_DWORD pfnQZBarcodeOpen;                        // 0
    PFN_QZ_DWORD pfnQZBarcodeClose;                       // 1
    PFN_QZ_HWND pfnQZBarcodeSetWindow;                    // 2
    PFN_QZ_DWORD pfnQZBarcodeScanStart;                   // 3
    PFN_QZ_VOID pfnQZBarcodeScanStop;                     // 4
    PFN_QZ_DWORD pfnQZBarcodeSetReceiveType;              // 5
    PFN_QZ_ARG pfnQZBarcodeSetTimeOut;                    // 6
    PFN_QZ_ARG pfnQZBarcodeGetTimeOut;                    // 7
    PFN_QZ_ARG2 pfnQZBarcodeSetSoundType;                 // 8
    PFN_QZ_ARG2 pfnQZBarcodeGetSoundType;                 // 9
    PFN_QZ_ARG2 pfnQZBarcodeSetSoundPath;                 // 10
    PFN_QZ_ARG2 pfnQZBarcodeGetSoundPath;                 // 11
    PFN_QZ_CODE_FLAG pfnQZScannerSetEnable;               // 12
    PFN_QZ_CODE_STATE pfnQZScannerIsEnable;               // 13
    PFN_QZ_CODE_FLAG pfnQZScannerSetSymboleEnable;        // 14
    PFN_QZ_CODE_STATE pfnQZScannerGetSymboleEnable;       // 15
    PFN_QZ_CODE_FLAG pfnQZImagerSetEnable;                // 16
    PFN_QZ_CODE_STATE pfnQZImagerIsEnable;                // 17
    PFN_QZ_GEN6_SET pfnQZImagerGEN6SetSymboleEnable;      // 18
    PFN_QZ_GEN6_GET pfnQZImagerGEN6GetSymboleEnable;      // 19
    PFN_QZ_SE4500_SET pfnQZImagerSE4500SetSymboleEnable;  // 20
    PFN_QZ_SE4500_GET pfnQZImagerSE4500GetSymboleEnable;  // 21
    PFN_QZ_CODE_FLAG pfnQZImagerEX25SetSymboleEnable;     // 22
    PFN_QZ_CODE_STATE pfnQZImagerEX25GetSymboleEnable;    // 23
    PFN_QZ_VOID pfnQZBarcodeSetAllEnable;                 // 24
    PFN_QZ_VOID pfnQZBarcodeSetAllDisable;                // 25
    PFN_QZ_ALL pfnQZBarcodeSetALLSymboleEnable;           // 26
};
static_assert(sizeof(BARCODE_LIB) == 27 * sizeof(void*), "27 entry slots");
