// The application object: all long-lived state of the library, one instance
// per process while the library is loaded, and the globals of read delivery.
#pragma once

#include "VX_BarcodeWrapper.h"
#include "engine/barcode_template.h"
#include "platform/afx.h"
#include "platform/windows.h"

class CVX_BarcodeWrapperApp : public CWinApp {
public:
    CVX_BarcodeWrapperApp();
    ~CVX_BarcodeWrapperApp() override;
    const AFX_MSGMAP* GetMessageMap() const override;
    BOOL InitInstance() override;

    // Message window (keys/msg_window.cpp).
    void LoadHotKey();
    void UNLoadHotKey();

    // Open sequence (core/open_close.cpp).
    void KillProcessByName(LPCWSTR lpszWindowTitle);

    // Support check (device/support_check.cpp).
    BOOL DllEnable();
    int GetDllMinorVersion();
    CString GetCurrentFilePath();

    // Scan-key configuration (keys/scan_keys.cpp). Lists hold 20 codes; a 0
    // code ends a list.
    void GetHotKey(DWORD* pdwList);
    void LoadHotKeyArray(HWND hWnd);
    void SaveHotKey(const DWORD* pdwList);
    BOOL WriteHotKeyEntry(LPCWSTR lpszPath);
    BOOL ClearHotKeyEntry(LPCWSTR lpszPath);
    void UnregisterHotKeyArray(HWND hWnd);

    // Key options (keys/key_options.cpp).
    void CheckKeyOption(DWORD dwKeyCode);
    void RecoveryKeyOption(DWORD dwKeyCode);
    void DoKeyEvent(DWORD dwCodePage, DWORD dwOption);
    void RecoveryKeyEvent(DWORD dwCodePage, DWORD dwOption);

    CBarcodeTemplate m_cBarcodeTemplate;
    int m_nOSVersion;
    int m_nPDAModel;
    CDWordArray m_arrHotKey;
    VX7_KEYOPTIONS m_stVX7KeyOptions;
    VX3_KEYOPTIONS m_stVX3KeyOptions;
    DWORD m_dwRecoveryCodePage;
    bool m_bEnable;
};

// The one instance (core/app_instance.cpp).
extern CVX_BarcodeWrapperApp theApp;

#define SCAN_KEY_LIST_SIZE 20

// Globals of the message window and read delivery (core/globals.cpp).
extern HINSTANCE g_hInstance;
extern HWND g_hMsgWnd;
extern bool g_bOnScanning;
extern int g_nCallbackType;
extern VX_READ_CALLBACK g_pfnCallback;
extern VX_READ_CALLBACK_WITH_TYPE g_pfnCallbackWithType;
extern CDWordArray g_arrHotKey;

// A wait that keeps dispatching the calling thread's messages (busy).
void WaitWithMessagePump(DWORD dwMilliseconds);

// The message window (keys/msg_window.cpp).
BOOL CreateMsgWnd(HINSTANCE hInstance, HWND* phWnd);
LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
