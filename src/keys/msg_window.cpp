// The hidden message window: scan-key presses and releases become scans, and
// every read the engine library posts here goes to the application's callback.
#include "VX_BarcodeWrapper.h"
#include "core/app.h"
#include "diag/diag.h"
#include "platform/windows.h"

namespace {

const WCHAR kMsgWndClass[] = TEXT("__VX_BARCODE_DLL__");

// The listed codes are 32-bit key codes, while the hot-key service hands the
// int identifier back sign-extended in a 64-bit wParam: only the low 32 bits
// name the key (0x800000D0 arrives as 0xFFFFFFFF800000D0).
bool IsListedKey(WPARAM wParam) {
    const DWORD dwKeyCode = static_cast<DWORD>(wParam);
    for (int i = 0; i < g_arrHotKey.GetSize(); ++i) {
        if (g_arrHotKey.GetAt(i) == dwKeyCode) return true;
    }
    return false;
}

void OnHotKey(WPARAM wParam, LPARAM lParam) {
    const DWORD dwKeyCode = static_cast<DWORD>(wParam);
    if (LOWORD(lParam) == MOD_KEYUP) {
        DebugPrint(0, TEXT("KEY UP\r\n"));
        if (!theApp.m_bEnable) {
            DebugPrint(2, TEXT("Scan Start False[m_bEnable == false]\r\n"));
        } else if (g_bOnScanning) {
            VXBarcodeScanStop();
            theApp.RecoveryKeyOption(dwKeyCode);
            g_bOnScanning = false;
        } else {
            DebugPrint(2, TEXT("g_bOnScanning == false\r\n"));
        }
        return;
    }
    DebugPrint(0, TEXT("KEY DOWN\r\n"));
    if (!theApp.m_bEnable) {
        DebugPrint(2, TEXT("Scan Start False[m_bEnable == false]\r\n"));
    } else if (g_bOnScanning) {
        DebugPrint(2, TEXT("g_bOnScanning == true\r\n"));
    } else {
        theApp.CheckKeyOption(dwKeyCode);
        VXBarcodeScanStart();
        g_bOnScanning = true;
    }
}

void OnRead(WPARAM wParam, LPARAM lParam) {
    DebugPrint(0, TEXT("[WRAPPER] Scanning\r\n"));
    if (g_nCallbackType == 1) {
        DebugPrint(0, TEXT("[WM_QZSCANNER_READBARCODE] SCANning -1- g_pfnCallback: %x, lParam : %s\r\n"),
                   static_cast<unsigned>(reinterpret_cast<UINT_PTR>(g_pfnCallback)),
                   reinterpret_cast<LPCWSTR>(lParam));
        if (g_pfnCallback != nullptr) g_pfnCallback(lParam);
    } else if (g_nCallbackType == 2) {
        DebugPrint(0, TEXT("[WM_QZSCANNER_READBARCODE] SCANning -2- g_pfnCallback: %x\r\n"),
                   static_cast<unsigned>(reinterpret_cast<UINT_PTR>(g_pfnCallbackWithType)));
        int32_t nSymbology = 0;
        VXBarcodeGetSymbologyFromMsgWParam(wParam, &nSymbology);
        if (g_pfnCallbackWithType != nullptr) g_pfnCallbackWithType(nSymbology, lParam);
    }
}

}  // namespace

BOOL CreateMsgWnd(HINSTANCE hInstance, HWND* phWnd) {
    TRACE_SCOPE("CreateMsgWnd");
    WNDCLASSW wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconW(hInstance, IDI_APPLICATION);
    wc.hCursor = nullptr;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kMsgWndClass;
    if (LOWORD(RegisterClassW(&wc)) == 0) {
        DebugPrint(1, TEXT("[CreateMsgWnd]RegisterClass Err : %d\r\n"), GetLastError());
        return FALSE;
    }

    *phWnd = CreateWindowExW(0, kMsgWndClass, nullptr, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
    if (*phWnd == nullptr) {
        DebugPrint(1, TEXT("[CreateMsgWnd]CreateWindow Err : %d\r\n"), GetLastError());
        // A class left registered without its window would make every later
        // registration fail, and the window could never come back.
        UnregisterClassW(kMsgWndClass, hInstance);
        return FALSE;
    }
    return TRUE;
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    TRACE_SCOPE("WndProc");
    if (uMsg == WM_HOTKEY) {
        if (IsListedKey(wParam)) OnHotKey(wParam, lParam);
    } else if (uMsg == WM_QZSCANNER_READBARCODE) {
        OnRead(wParam, lParam);
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void CVX_BarcodeWrapperApp::LoadHotKey() {
    TRACE_SCOPE("CVX_BarcodeWrapperApp::LoadHotKey");
    if (g_hMsgWnd == nullptr) CreateMsgWnd(g_hInstance, &g_hMsgWnd);
    // Forgotten only: the codes stay registered and listed in g_arrHotKey,
    // which the next UnregisterHotKeyArray unregisters as well.
    m_arrHotKey.RemoveAll();
}

void CVX_BarcodeWrapperApp::UNLoadHotKey() {
    TRACE_SCOPE("CVX_BarcodeWrapperApp::UNLoadHotKey");
    // Also unregisters the codes a second open made m_arrHotKey forget.
    UnregisterHotKeyArray(g_hMsgWnd);
    if (g_hMsgWnd != nullptr) {
        DestroyWindow(g_hMsgWnd);
        g_hMsgWnd = nullptr;
        UnregisterClassW(kMsgWndClass, g_hInstance);
    }
    g_arrHotKey.RemoveAll();
}
