// Events, waits and time. Under the virtual clock nothing waits for real: a
// sleep or a timed wait advances the clock by its time, or up to the signal.
#pragma once

#include "platform/types.h"

VX_EXTERN_C_BEGIN
// Named events are shared by name and live while any handle to them is open;
// opening an existing one sets ERROR_ALREADY_EXISTS.
VX_SYSTEM_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                         BOOL bInitialState, LPCWSTR lpName);
// Sets the event for every handle that names it; a waiting thread wakes.
VX_SYSTEM_API BOOL WINAPI SetEvent(HANDLE hEvent);
// Clears the event for every handle that names it.
VX_SYSTEM_API BOOL WINAPI ResetEvent(HANDLE hEvent);
// An automatic-reset event is reset by the wait that it satisfies.
VX_SYSTEM_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Under the virtual clock only moves the clock; Sleep(0) takes no time.
VX_SYSTEM_API void WINAPI Sleep(DWORD dwMilliseconds);
// Milliseconds since the terminal started, 32 bits, wrapping.
VX_SYSTEM_API DWORD WINAPI GetTickCount(void);
VX_EXTERN_C_END
