// Windows, message queues and hot keys. Every thread has its own queue; a
// window belongs to the thread that created it.
#pragma once

#include "platform/types.h"

// A hot key registered with MOD_KEYUP is posted on the release too (desktop
// Win32 headers lack the flag; the system accepts it and posts the press only).
#ifndef MOD_KEYUP
#define MOD_KEYUP 0x1000
#endif

VX_EXTERN_C_BEGIN
// Classes are registered per name and instance; a second registration fails
// with ERROR_CLASS_ALREADY_EXISTS. Answers 0 on failure.
VX_SYSTEM_API ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass);
// Fails with ERROR_CLASS_HAS_WINDOWS while a window of the class exists.
VX_SYSTEM_API BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
// Sends WM_CREATE to the window procedure before it answers; -1 from it makes
// the creation fail. The class must be registered for the same instance.
VX_SYSTEM_API HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName,
                                          LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                                          int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                          HINSTANCE hInstance, LPVOID lpParam);
// Sends WM_DESTROY to the window procedure, then the handle is gone; messages
// still queued for it are dropped. Only the window's own thread may destroy it
// (ERROR_ACCESS_DENIED otherwise). Hot keys registered on it stay registered
// until UnregisterHotKey or the end of the process.
VX_SYSTEM_API BOOL WINAPI DestroyWindow(HWND hWnd);
// WM_CLOSE destroys the window; every other message answers 0.
VX_SYSTEM_API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Icons and stock objects are handles of their own that nothing frees;
// nothing is drawn.
VX_SYSTEM_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
VX_SYSTEM_API HGDIOBJ WINAPI GetStockObject(int i);
// Finds a top-level window by class and/or title, whatever thread owns it.
VX_SYSTEM_API HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
// False once the window is destroyed; handles are never reused.
VX_SYSTEM_API BOOL WINAPI IsWindow(HWND hWnd);
// Posts to the queue of the window's thread; callable from any thread. A null
// window posts to the calling thread's queue.
VX_SYSTEM_API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Posts a thread message (null window); an unknown thread fails with
// ERROR_INVALID_THREAD_ID.
VX_SYSTEM_API BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam,
                                             LPARAM lParam);
// Calls the window procedure directly on the calling thread.
VX_SYSTEM_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Under the virtual clock, a peek that finds nothing advances the clock by
// 1 ms, as a thread yielding its time slice would.
VX_SYSTEM_API BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                       UINT wMsgFilterMax, UINT wRemoveMsg);
// Waits for real, under either clock, until a message arrives; answers
// FALSE for WM_QUIT.
VX_SYSTEM_API BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                      UINT wMsgFilterMax);
// Adds no character message: the simulated keyboard sends only hot keys.
VX_SYSTEM_API BOOL WINAPI TranslateMessage(const MSG* lpMsg);
// Calls the window procedure of the message's window, which must belong to the
// calling thread (ERROR_WINDOW_OF_OTHER_THREAD otherwise); a thread message
// (null window) is not dispatched. No exception of the procedure leaves it.
VX_SYSTEM_API LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
// An id of the calling thread's own, never reused within the process.
VX_SYSTEM_API DWORD WINAPI GetCurrentThreadId(void);
// A press of the key posts WM_HOTKEY (wParam = id, low word of lParam = the
// modifiers without MOD_KEYUP, high word = vk) to the window's thread; with
// MOD_KEYUP the release is posted too, with MOD_KEYUP in the low word. A key
// already registered fails with ERROR_HOTKEY_ALREADY_REGISTERED. A null
// window registers for the calling thread's queue.
VX_SYSTEM_API BOOL WINAPI RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk);
// A null window names the calling thread's registration; one that is not
// there fails with ERROR_HOTKEY_NOT_REGISTERED.
VX_SYSTEM_API BOOL WINAPI UnregisterHotKey(HWND hWnd, int id);
// ---- Message boxes ----------------------------------------------------------

// Recorded in the image's message-box log (control_logs.h) and answered OK at once.
VX_SYSTEM_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

VX_EXTERN_C_END
