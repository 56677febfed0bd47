// Events, waits and time: the system's own, in real time. The seam's Sleep
// and WaitForSingleObject also note each wait a library makes in the
// terminal's logs/waits.log, in the simulator's relay trace form, so that
// the pauses of two runs can be compared in order.
#pragma once

#include "platform/types.h"

extern "C" {
void WINAPI vxwinSleep(DWORD dwMilliseconds);
DWORD WINAPI vxwinWaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
}

#ifndef VXWIN_SEAM_IMPL
#undef Sleep
#undef WaitForSingleObject
#define Sleep vxwinSleep
#define WaitForSingleObject vxwinWaitForSingleObject
#endif
