// Windows, message queues and hot keys. Every thread has its own queue; a
// window belongs to the thread that created it.
#pragma once

#include "platform/types.h"

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_TIMER 0x0113
#define WM_HOTKEY 0x0312
#define WM_USER 0x0400

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ICONERROR 0x00000010u
#define IDOK 1
#define IDCANCEL 2

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define MOD_ALT 0x0001
#define MOD_CONTROL 0x0002
#define MOD_SHIFT 0x0004
#define MOD_WIN 0x0008
#define MOD_KEYUP 0x1000

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define CW_USEDEFAULT ((int)0x80000000)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define WHITE_BRUSH 0

#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_F6 0x75
#define VK_F7 0x76

#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_INVALID_THREAD_ID 1444L

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// What WM_CREATE's lParam points to while CreateWindowExW runs.
typedef struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW;

typedef struct POINT {
    LONG x;
    LONG y;
} POINT;

typedef struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;
typedef MSG* LPMSG;

typedef struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW;

VX_EXTERN_C_BEGIN
// Classes are registered per name and instance; a second registration fails
// with ERROR_CLASS_ALREADY_EXISTS. Answers 0 on failure.
VXPLATFORM_API ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass);
// Fails with ERROR_CLASS_HAS_WINDOWS while a window of the class exists.
VXPLATFORM_API BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
// Sends WM_CREATE to the window procedure before it answers; -1 from it makes
// the creation fail. The class must be registered for the same instance.
VXPLATFORM_API HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName,
                                           LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                                           int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                           HINSTANCE hInstance, LPVOID lpParam);
// Sends WM_DESTROY to the window procedure, then the handle is gone; messages
// still queued for it are dropped. Only the window's own thread may destroy it
// (ERROR_ACCESS_DENIED otherwise). Hot keys registered on it stay registered
// until UnregisterHotKey or the end of the process.
VXPLATFORM_API BOOL WINAPI DestroyWindow(HWND hWnd);
// WM_CLOSE destroys the window; every other message answers 0.
VXPLATFORM_API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Icons and stock objects are handles of their own that nothing frees;
// nothing is drawn.
VXPLATFORM_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
VXPLATFORM_API HGDIOBJ WINAPI GetStockObject(int i);
// Finds a top-level window by class and/or title, whatever thread owns it.
VXPLATFORM_API HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
// False once the window is destroyed; handles are never reused.
VXPLATFORM_API BOOL WINAPI IsWindow(HWND hWnd);
// Posts to the queue of the window's thread; callable from any thread. A null
// window posts to the calling thread's queue.
VXPLATFORM_API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Posts a thread message (null window); an unknown thread fails with
// ERROR_INVALID_THREAD_ID.
VXPLATFORM_API BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam,
                                              LPARAM lParam);
// Calls the window procedure directly on the calling thread.
VXPLATFORM_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Under the virtual clock, a peek that finds nothing advances the clock by
// 1 ms, as a thread yielding its time slice would.
VXPLATFORM_API BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                        UINT wMsgFilterMax, UINT wRemoveMsg);
// Waits for real, under either clock, until a message arrives; answers
// FALSE for WM_QUIT.
VXPLATFORM_API BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                       UINT wMsgFilterMax);
// Adds no character message: the simulated keyboard sends only hot keys.
VXPLATFORM_API BOOL WINAPI TranslateMessage(const MSG* lpMsg);
// Calls the window procedure of the message's window, which must belong to the
// calling thread (ERROR_WINDOW_OF_OTHER_THREAD otherwise); a thread message
// (null window) is not dispatched. No exception of the procedure leaves it.
VXPLATFORM_API LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
// An id of the calling thread's own, never reused within the process.
VXPLATFORM_API DWORD WINAPI GetCurrentThreadId(void);
// A press of the key posts WM_HOTKEY (wParam = id, low word of lParam = the
// modifiers without MOD_KEYUP, high word = vk) to the window's thread; with
// MOD_KEYUP the release is posted too, with MOD_KEYUP in the low word. A key
// already registered fails with ERROR_HOTKEY_ALREADY_REGISTERED. A null
// window registers for the calling thread's queue.
VXPLATFORM_API BOOL WINAPI RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk);
// A null window names the calling thread's registration; one that is not
// there fails with ERROR_HOTKEY_NOT_REGISTERED.
VXPLATFORM_API BOOL WINAPI UnregisterHotKey(HWND hWnd, int id);
// ---- Message boxes ----------------------------------------------------------

// Recorded in the image's message-box log (control.h) and answered OK at once.
VXPLATFORM_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

VX_EXTERN_C_END
