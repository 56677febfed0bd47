// The levelled diagnostic print (debug console with colours, the log file
// "Nand\WrapperLog.txt") and the call-trace scope object.
#include "diag/diag.h"

#include <cstdarg>
#include <cstring>

namespace {

const int kMessageChars = 1024;

const WCHAR kLogFile[] = TEXT("Nand\\WrapperLog.txt");
const WCHAR kLogPrefix[] = TEXT("[VX_WRAPPER]");
const WCHAR kColourReset[] = TEXT("\x1b[0m");

// The colour sequence written before a message of that level; level 0 (and
// any level no caller uses) is written plain.
LPCWSTR ColourOf(int level) {
    switch (level) {
        case 1:
            return TEXT("\x1b[31m");
        case 2:
            return TEXT("\x1b[34m");
        case 3:
            return TEXT("\x1b[32m");
        case 4:
            return TEXT("\x1b[33m");
        default:
            return nullptr;
    }
}

void WriteConsole(int level, LPCWSTR lpszText) {
    LPCWSTR lpszColour = ColourOf(level);
    if (lpszColour == nullptr) {
        NKDbgPrintfW(TEXT("[WRAPPER]%s"), lpszText);
        return;
    }
    NKDbgPrintfW(TEXT("%s"), lpszColour);
    NKDbgPrintfW(TEXT("[WRAPPER]%s"), lpszText);
    NKDbgPrintfW(TEXT("%s"), kColourReset);
}

// One record per message; the file is opened without sharing and closed
// again at once, so a writer that finds it held open drops its message.
void AppendLogFile(LPCWSTR lpszText) {
    bool bCreated = false;
    HANDLE hFile = CreateFileW(kLogFile, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        // CREATE_NEW rather than CREATE_ALWAYS: when the open above failed on
        // a log that exists (held open, a transient failure), the log is
        // kept and only this message is lost.
        hFile =
            CreateFileW(kLogFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (hFile == INVALID_HANDLE_VALUE) return;
        bCreated = true;
    }
    if (!bCreated && SetFilePointer(hFile, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
        CloseHandle(hFile);
        return;
    }
    DWORD dwWritten = 0;
    WriteFile(hFile, kLogPrefix, (DWORD)(vxwcslen(kLogPrefix) * sizeof(WCHAR)), &dwWritten,
              nullptr);
    WriteFile(hFile, lpszText, (DWORD)(vxwcslen(lpszText) * sizeof(WCHAR)), &dwWritten, nullptr);
    CloseHandle(hFile);
}

}  // namespace

void WriteDebugPrint(int level, LPCWSTR format, ...) {
    // The delivered library has both outputs off: a message goes nowhere, so
    // it is not even formatted.
    if (DiagnosticsOff()) return;

    WCHAR szMessage[kMessageChars];
    memset(szMessage, 0, sizeof(szMessage));
    va_list args;
    va_start(args, format);
    // Cuts a longer text at the buffer's end and always terminates it.
    vxvsnwprintf(szMessage, kMessageChars, format, args);
    va_end(args);
    szMessage[kMessageChars - 1] = 0;

    if (g_bLogToConsole == 1) WriteConsole(level, szMessage);
    if (g_bLogToFile != 0) AppendLogFile(szMessage);
}

void CFuncTrace::FillName() {
    // The last character stays the terminator: a longer name is cut. No code
    // page turns n bytes into more than n UTF-16 characters, so the bounded
    // source always fits.
    const int nCapacity = (int)(sizeof(m_szName) / sizeof(m_szName[0])) - 1;
    size_t nLength = m_pszName != nullptr ? strlen(m_pszName) : 0;
    if (nLength > (size_t)nCapacity) nLength = (size_t)nCapacity;
    int nChars = 0;
    if (nLength > 0) {
        nChars = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, m_pszName, (int)nLength, m_szName,
                                     nCapacity);
        if (nChars < 0 || nChars > nCapacity) nChars = 0;
    }
    // Nothing past the terminator is ever read, so the buffer is cleared up
    // to it only.
    m_szName[nChars] = 0;
    m_bFilled = true;
}

void CFuncTrace::Enter() {
    FillName();
    DebugPrint(4, TEXT("[%s] entry\r\n"), m_szName);
}

void CFuncTrace::Exit() {
    if (!m_bFilled) FillName();
    DebugPrint(4, TEXT("[%s] exit\r\n"), m_szName);
}
