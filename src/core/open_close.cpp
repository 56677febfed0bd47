// Opening and closing the scanner: the support check, the tray program closed
// before the engine opens, the engine's defaults, and the message window.
#include <cstring>

#include "VX_BarcodeWrapper.h"
#include "core/app.h"
#include "diag/diag.h"
#include "platform/windows.h"

namespace {

// Pause between closing the tray program and opening the engine: the tray
// program lets go of the engine only once its window is gone.
const DWORD kTrayReleasePause = 500;
// Message-pumping wait at the end of every open past the support check.
const DWORD kOpenSettleWait = 200;
// Wait on "WaitEvent" in each pass, and the pumping wait after each close
// request to the tray program.
const DWORD kWaitEventTimeout = 100;
const DWORD kTrayCloseWait = 1000;
const INT_PTR kDefaultTimeOut = 3000;
const size_t kProgramPathChars = 2048;
const size_t kSoundPathChars = 512;

// The tray program's window title for the release, or null for none.
LPCWSTR TrayWindowTitle(int nOSVersion) {
    switch (nOSVersion) {
        case VX_OS_WCE50:
            return TEXT("QZ_BarcodeTray");
        case VX_OS_WCE60:
        case VX_OS_WM65:
            return TEXT("VX_BarcodeTray");
        default:
            return nullptr;
    }
}

// The default sound file below the storage folder, or null for none.
LPCWSTR SoundFileSuffix(int nOSVersion) {
    switch (nOSVersion) {
        case VX_OS_WCE50:
        case VX_OS_WCE60:
            return TEXT("\\QZApp\\QZ_Barcode.wav");
        case VX_OS_WM65:
            return TEXT("\\VOXAApp\\VX_BarcodeTray\\QZ_Barcode.wav");
        default:
            return nullptr;
    }
}

void ApplyDefaults(CBarcodeTemplate& binding, int nOSVersion) {
    binding.BarcodeSetReceiveType(0);
    binding.BarcodeSetTimeOut(kDefaultTimeOut);
    binding.BarcodeSetSoundType(1, 1);
    binding.BarcodeSetSoundType(0, 0);
    LPCWSTR lpszSuffix = SoundFileSuffix(nOSVersion);
    if (lpszSuffix != nullptr) {
        WCHAR szSound[kSoundPathChars];
        std::memset(szSound, 0, sizeof(szSound));
        // A missing storage folder leaves the buffer empty.
        binding.GetStorageFolder(szSound);
        const size_t cchFolder = vxwcslen(szSound);
        if (cchFolder + vxwcslen(lpszSuffix) < kSoundPathChars) vxwcscat(szSound, lpszSuffix);
        binding.BarcodeSetSoundPath(1, reinterpret_cast<INT_PTR>(szSound));
    }
}

// The level-3 line naming the library's file that the open and the close
// begin with. The name is read even while the line goes nowhere: the
// platform sees the same calls from both builds.
void PrintProgram(LPCWSTR lpszFormat) {
    WCHAR szProgram[kProgramPathChars];
    std::memset(szProgram, 0, sizeof(szProgram));
    // One character less than the buffer: desktop Win32 (before Vista, and
    // Wine) leaves a cut name unterminated, and the zeroed last one ends it.
    GetModuleFileNameW(g_hInstance, szProgram, kProgramPathChars - 1);
    DebugPrint(3, lpszFormat, szProgram);
}

}  // namespace

void WaitWithMessagePump(DWORD dwMilliseconds) {
    const DWORD dwStart = GetTickCount();
    MSG msg;
    // Unsigned subtraction: the counter's wrap-around does no harm.
    while (GetTickCount() - dwStart < dwMilliseconds) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void CVX_BarcodeWrapperApp::KillProcessByName(LPCWSTR lpszWindowTitle) {
    TRACE_SCOPE("CVX_BarcodeWrapperApp::KillProcessByName");
    // Another program of the platform may signal "WaitEvent" to end the
    // loop early; the library itself never does.
    HANDLE hEvent = CreateEventW(nullptr, FALSE, FALSE, TEXT("WaitEvent"));
    for (;;) {
        if (WaitForSingleObject(hEvent, kWaitEventTimeout) == WAIT_OBJECT_0) break;
        HWND hTray = FindWindowW(nullptr, lpszWindowTitle);
        if (hTray == nullptr) break;
        PostMessageW(hTray, WM_CLOSE, 0, 0);
        WaitWithMessagePump(kTrayCloseWait);
    }
    // Our handle only: the event lives on while the platform holds one.
    if (hEvent != nullptr) CloseHandle(hEvent);
}

int32_t WINAPI VXBarcodeOpen(void) {
    PrintProgram(TEXT("OPEN : [%s]\r\n"));

    TRACE_SCOPE("VXBarcodeOpen");
    int nResult = -1;
    if (!theApp.DllEnable()) {
        DebugPrint(2, TEXT("Dll UNSUPPORT\r\n"));
        return VXBARCODE_UNSUPPORTED;
    }

    LPCWSTR lpszTray = TrayWindowTitle(theApp.m_nOSVersion);
    if (lpszTray != nullptr) theApp.KillProcessByName(lpszTray);
    Sleep(kTrayReleasePause);

    nResult = theApp.m_cBarcodeTemplate.BarcodeOpen();
    if (nResult == 1) {
        ApplyDefaults(theApp.m_cBarcodeTemplate, theApp.m_nOSVersion);
        theApp.LoadHotKey();
    } else {
        DebugPrint(2, TEXT("Barcode Open False [%d]\r\n"), nResult);
    }

    WaitWithMessagePump(kOpenSettleWait);
    return nResult;
}

int32_t WINAPI VXBarcodeClose(void) {
    PrintProgram(TEXT("Close [%s]\r\n"));

    TRACE_SCOPE("VXBarcodeClose");
    theApp.UNLoadHotKey();
    g_bOnScanning = false;
    return theApp.m_cBarcodeTemplate.BarcodeClose();
}
