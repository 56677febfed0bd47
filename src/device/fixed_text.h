// Reading a string value into a fixed buffer so that the text is always
// terminated inside the buffer.
#pragma once

#include <cstring>

#include "device/registry_key.h"

// Zeroes the whole buffer and reads the value into it. A value that fills the
// buffer with no terminator does not fit, just as a value one character
// longer does: the buffer is emptied again and the read counts as failed.
inline bool QueryTerminatedString(RegistryKey& key, LPCWSTR lpValueName, LPWSTR lpBuffer,
                                  DWORD cchBuffer) {
    memset(lpBuffer, 0, cchBuffer * sizeof(WCHAR));
    if (!key.QueryString(lpValueName, lpBuffer, cchBuffer)) return false;
    if (lpBuffer[cchBuffer - 1] != 0) {
        memset(lpBuffer, 0, cchBuffer * sizeof(WCHAR));
        return false;
    }
    return true;
}
