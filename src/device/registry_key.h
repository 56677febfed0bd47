// Owner of one open registry key under a root, with boolean results; the
// destructor closes a key an early return left open.
#pragma once

#include "platform/windows.h"

class RegistryKey {
public:
    RegistryKey();
    RegistryKey(HKEY hRoot, LPCWSTR lpSubKey);  // Open with KEY_READ; test IsOpen
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool Create(HKEY hRoot, LPCWSTR lpSubKey);
    bool Open(HKEY hRoot, LPCWSTR lpSubKey, REGSAM samDesired = KEY_READ);
    bool Close();
    void Reset();
    bool IsOpen() const;

    bool EnumKey(LPWSTR lpName, DWORD cchName);
    bool EnumValue(LPWSTR lpName, DWORD cchName, LPWSTR lpData, DWORD cchData);
    bool QueryString(LPCWSTR lpValueName, LPWSTR lpBuffer, DWORD cchBuffer);
    DWORD QueryBinary(LPCWSTR lpValueName, LPBYTE lpBuffer, DWORD cbBuffer);
    DWORD QueryDword(LPCWSTR lpValueName, DWORD dwDefault);
    bool SetString(LPCWSTR lpValueName, LPCWSTR lpText, DWORD cchLength);
    bool SetString(LPCWSTR lpValueName, LPCWSTR lpText);
    bool SetDword(LPCWSTR lpValueName, DWORD dwValue);
    bool SetBinary(LPCWSTR lpValueName, const BYTE* lpData, DWORD cbData);
    bool SetMultiString(LPCWSTR lpValueName, LPCWSTR lpData, DWORD cchLength);
    bool DeleteValue(LPCWSTR lpValueName);
    bool DeleteKey(LPCWSTR lpSubKey);

    HKEY m_hKey;
    DWORD m_dwIndex;
};
