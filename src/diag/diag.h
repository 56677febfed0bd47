// Levelled diagnostic print, the log file and the call-trace scope object.
// Both outputs are off in the delivered library.
#pragma once

#include "platform/windows.h"

// Console output when it equals 1, log-file output when it is non-zero. Set
// at build time (VX_LOG_TO_CONSOLE, VX_LOG_TO_FILE); nothing changes them.
extern DWORD g_bLogToConsole;
extern DWORD g_bLogToFile;

// Neither output is on: a message would go nowhere.
inline bool DiagnosticsOff() { return g_bLogToConsole != 1 && g_bLogToFile == 0; }

// Formats the message and writes it to the outputs that are on.
void WriteDebugPrint(int level, LPCWSTR format, ...);

// Levels: 0 progress, 1 failure, 2 refusal or warning, 3 notable state,
// 4 call trace. The level picks the console colour; it filters nothing.
// While both outputs are off (the delivered library) a message costs the
// caller the test of the switches alone: no call, no argument list.
template <typename... Args>
inline void DebugPrint(int level, LPCWSTR format, Args... args) {
    if (!DiagnosticsOff()) WriteDebugPrint(level, format, args...);
}

// Constructed at the very start of a traced function: writes "[name] entry"
// and, on every way out, "[name] exit". name is a literal: it outlives the
// scope. While both outputs are off a traced call only tests the switches;
// the name is converted into the buffer when a line first needs it, so a
// switch set on (from a debugger) before the scope ends still names the exit.
class CFuncTrace {
public:
    explicit CFuncTrace(const char* name) : m_pszName(name) {
        if (!DiagnosticsOff()) Enter();  // TraceEnter
    }
    ~CFuncTrace() {
        if (!DiagnosticsOff()) Exit();  // TraceExit
    }
    CFuncTrace(const CFuncTrace&) = delete;
    CFuncTrace& operator=(const CFuncTrace&) = delete;

private:
    void Enter();
    void Exit();
    void FillName();

    const char* m_pszName;
    bool m_bFilled = false;
    WCHAR m_szName[1024];
};

#define VX_TRACE_CONCAT2(a, b) a##b
#define VX_TRACE_CONCAT(a, b) VX_TRACE_CONCAT2(a, b)
#define TRACE_SCOPE(name) CFuncTrace VX_TRACE_CONCAT(vxTrace_, __LINE__)(name)
