// RegistryKey: one open registry key, its values and its enumeration index,
// with boolean results and no diagnostics of its own.
#include "device/registry_key.h"

// Wraps the Win32 registry calls around one handle, m_hKey, and turns their status codes into
// plain results. Create or Open has to succeed first; until then the handle is null and the reads,
// writes, deletions and enumeration calls fail at once without touching the registry. The two
// enumeration methods share the position m_dwIndex, which starts at zero. The destructor closes
// whatever handle is still held.
RegistryKey::RegistryKey() : m_hKey(nullptr), m_dwIndex(0) {}

// Asks for read access only. Code that writes goes through Create, or through Open with its own
// rights, as FreeBarcodeLIB does with KEY_WRITE.
RegistryKey::RegistryKey(HKEY hRoot, LPCWSTR lpSubKey) : m_hKey(nullptr), m_dwIndex(0) {
    Open(hRoot, lpSubKey, KEY_READ);
}

RegistryKey::~RegistryKey() {
    if (m_hKey != nullptr) RegCloseKey(m_hKey);
}

// Opens the key if it already exists and makes it otherwise; both count as success, and
// dwDisposition, which tells them apart, is not passed on.
bool RegistryKey::Create(HKEY hRoot, LPCWSTR lpSubKey) {
    // The result goes through a local: a failed call never leaves a handle
    // in m_hKey for the destructor to close.
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    if (RegCreateKeyExW(hRoot, lpSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                        &dwDisposition) != ERROR_SUCCESS) {
        return false;
    }
    m_hKey = hKey;
    return true;
}

bool RegistryKey::Open(HKEY hRoot, LPCWSTR lpSubKey, REGSAM samDesired) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hRoot, lpSubKey, 0, samDesired, &hKey) != ERROR_SUCCESS) return false;
    m_hKey = hKey;
    return true;
}

bool RegistryKey::Close() {
    if (m_hKey != nullptr) RegCloseKey(m_hKey);
    // Clearing the handle makes a second Close harmless and keeps the destructor from closing it
    // again. The enumeration position stays as it was; Reset is the call that also rewinds it.
    m_hKey = nullptr;
    return true;
}

void RegistryKey::Reset() {
    if (m_hKey != nullptr) RegCloseKey(m_hKey);
    m_hKey = nullptr;
    m_dwIndex = 0;
}

bool RegistryKey::IsOpen() const { return m_hKey != nullptr; }

bool RegistryKey::EnumKey(LPWSTR lpName, DWORD cchName) {
    if (m_hKey == nullptr) return false;
    // The call overwrites the size with the length it found, so it works on a copy. The count is
    // in characters and includes room for the terminator.
    DWORD cch = cchName;
    LONG lResult =
        RegEnumKeyExW(m_hKey, m_dwIndex, lpName, &cch, nullptr, nullptr, nullptr, nullptr);
    // The position moves on even after a failure, so a name too long for the buffer returns false
    // and the next call goes to the following entry. False therefore does not by itself mean the
    // end of the list.
    m_dwIndex++;
    return lResult == ERROR_SUCCESS;
}

bool RegistryKey::EnumValue(LPWSTR lpName, DWORD cchName, LPWSTR lpData, DWORD cchData) {
    if (m_hKey == nullptr) return false;
    DWORD cch = cchName;
    DWORD dwType = 0;
    // The name is measured in characters but the data in bytes: cchData 30 gives 60.
    DWORD cbData = cchData * sizeof(WCHAR);
    LONG lResult = RegEnumValueW(m_hKey, m_dwIndex, lpName, &cch, nullptr, &dwType,
                                 reinterpret_cast<LPBYTE>(lpData), &cbData);
    m_dwIndex++;
    return lResult == ERROR_SUCCESS;
}

bool RegistryKey::QueryString(LPCWSTR lpValueName, LPWSTR lpBuffer, DWORD cchBuffer) {
    if (m_hKey == nullptr) return false;
    DWORD cbData = cchBuffer * sizeof(WCHAR);
    // The value's type is not asked for, and the registry does not add a missing terminator.
    // QueryTerminatedString does that check for its callers.
    return RegQueryValueExW(m_hKey, lpValueName, nullptr, nullptr,
                            reinterpret_cast<LPBYTE>(lpBuffer), &cbData) == ERROR_SUCCESS;
}

DWORD RegistryKey::QueryBinary(LPCWSTR lpValueName, LPBYTE lpBuffer, DWORD cbBuffer) {
    if (m_hKey == nullptr) return 0;
    DWORD cbData = cbBuffer;
    if (RegQueryValueExW(m_hKey, lpValueName, nullptr, nullptr, lpBuffer, &cbData) !=
        ERROR_SUCCESS) {
        return 0;
    }
    // cbData now holds the bytes actually stored, which may be fewer than cbBuffer. A result of 0
    // stands for a failure as well as for an empty value.
    return cbData;
}

DWORD RegistryKey::QueryDword(LPCWSTR lpValueName, DWORD dwDefault) {
    if (m_hKey == nullptr) return 0;
    DWORD dwValue = dwDefault;
    DWORD cbData = sizeof(dwValue);
    // A missing or larger value leaves the default: the registry writes
    // nothing into a buffer that is too small.
    RegQueryValueExW(m_hKey, lpValueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(&dwValue),
                     &cbData);
    return dwValue;
}

bool RegistryKey::SetString(LPCWSTR lpValueName, LPCWSTR lpText, DWORD cchLength) {
    if (m_hKey == nullptr) return false;
    // The terminator is stored too, so lpText must have one at index cchLength: a length of 3
    // writes 4 characters, 8 bytes.
    return RegSetValueExW(m_hKey, lpValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpText),
                          (cchLength + 1) * sizeof(WCHAR)) == ERROR_SUCCESS;
}

bool RegistryKey::SetString(LPCWSTR lpValueName, LPCWSTR lpText) {
    if (m_hKey == nullptr) return false;
    return SetString(lpValueName, lpText, (DWORD)vxwcslen(lpText));
}

bool RegistryKey::SetDword(LPCWSTR lpValueName, DWORD dwValue) {
    if (m_hKey == nullptr) return false;
    return RegSetValueExW(m_hKey, lpValueName, 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&dwValue),
                          sizeof(dwValue)) == ERROR_SUCCESS;
}

bool RegistryKey::SetBinary(LPCWSTR lpValueName, const BYTE* lpData, DWORD cbData) {
    if (m_hKey == nullptr) return false;
    return RegSetValueExW(m_hKey, lpValueName, 0, REG_BINARY, lpData, cbData) == ERROR_SUCCESS;
}

bool RegistryKey::SetMultiString(LPCWSTR lpValueName, LPCWSTR lpData, DWORD cchLength) {
    if (m_hKey == nullptr) return false;
    // The one extra character is the empty string that ends the list, so cchLength must include
    // the terminator of the last string: "A" and "B", each with its terminator, count 4, and 5
    // characters are written.
    return RegSetValueExW(m_hKey, lpValueName, 0, REG_MULTI_SZ,
                          reinterpret_cast<const BYTE*>(lpData),
                          (cchLength + 1) * sizeof(WCHAR)) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteValue(LPCWSTR lpValueName) {
    if (m_hKey == nullptr) return false;
    return RegDeleteValueW(m_hKey, lpValueName) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteKey(LPCWSTR lpSubKey) {
    if (m_hKey == nullptr) return false;
    return RegDeleteKeyW(m_hKey, lpSubKey) == ERROR_SUCCESS;
}
