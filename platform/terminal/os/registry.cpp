// The registry calls on the terminal's HKEY_LOCAL_MACHINE hive; every change
// is written back to the image's registry.reg at once.
#include "platform/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "faults.h"
#include "hive_file.h"
#include "image_files.h"
#include "platform/registry_import.h"
#include "reg_import.h"
#include "relay.h"
#include "terminal.h"

namespace vxsim::detail {
namespace {

// The open keys by handle. Handles only grow, so the table stays sorted by
// adding at its end; a program holds few keys open at once, so a look-up is a
// short binary search and opening and closing allocate nothing once the
// table has room.
class OpenKeys {
public:
    RegKey* Find(uintptr_t handle) const {
        auto it = At(handle);
        return it == m_keys.end() ? nullptr : it->second.get();
    }
    void Add(uintptr_t handle, KeyRef key) { m_keys.emplace_back(handle, std::move(key)); }
    bool Remove(uintptr_t handle) {
        auto it = At(handle);
        if (it == m_keys.end()) return false;
        m_keys.erase(it);
        return true;
    }
    void Clear() { m_keys.clear(); }

private:
    using Entry = std::pair<uintptr_t, KeyRef>;
    std::vector<Entry>::const_iterator At(uintptr_t handle) const {
        auto it = std::lower_bound(
            m_keys.begin(), m_keys.end(), handle,
            [](const Entry& entry, uintptr_t value) { return entry.first < value; });
        return it != m_keys.end() && it->first == handle ? it : m_keys.end();
    }
    std::vector<Entry> m_keys;
};

struct Registry {
    std::unique_ptr<Hive> hive;
    // Open keys hold their key alive: a key deleted under an open handle
    // answers ERROR_KEY_DELETED through it.
    OpenKeys open;
    uintptr_t next = 0x100;
};

Registry& State() {
    static Registry registry;
    return registry;
}

// The registry belongs to the running terminal: makes sure one runs. Every
// caller holds Lock().
Registry& Current() {
    HeldTerminal();
    Registry& registry = State();
    if (!registry.hive) registry.hive = std::make_unique<Hive>();
    return registry;
}

[[maybe_unused]] const bool g_hooks = [] {
    // Keys are handles of the simulated process: they close when it ends.
    OnPhase(Phase::EndProcess, 0, [] { State().open.Clear(); });
    return true;
}();

// Every key is held by a counted reference (the hive's root or its
// parent's list), so an open handle can keep it alive at no search cost.
KeyRef Shared(RegKey* key) { return KeyRef(key); }

// The key behind a handle; the predefined HKEY_LOCAL_MACHINE is the root.
LONG Resolve(HKEY hKey, RegKey** key) {
    Registry& registry = Current();
    if (hKey == HKEY_LOCAL_MACHINE) {
        *key = registry.hive->root.get();
        return ERROR_SUCCESS;
    }
    RegKey* found = registry.open.Find(reinterpret_cast<uintptr_t>(hKey));
    if (!found) return ERROR_INVALID_HANDLE;
    if (found->deleted) return ERROR_KEY_DELETED;
    *key = found;
    return ERROR_SUCCESS;
}

HKEY OpenHandle(RegKey* key) {
    Registry& registry = State();
    uintptr_t value = registry.next;
    registry.next += 4;
    registry.open.Add(value, Shared(key));
    return reinterpret_cast<HKEY>(value);
}

// Writes the hive back to the image after a change: ERROR_SUCCESS, or the
// error the change is then answered with (the caller undoes the change, so
// that memory never holds what the image does not).
LONG Save() {
    TerminalState& terminal = HeldTerminal();
    // Written into the buffer of the last write-back, which already has the
    // room: a big hive is written after every change.
    const int err = WriteImageFile(ImageFolderFd(), "registry.reg", WriteHiveText(*State().hive));
    if (err == 0) return ERROR_SUCCESS;
    if (err != kImageGone)
        std::fprintf(stderr, "vxplatform: cannot write %s/registry.reg: %s\n", terminal.dir.c_str(),
                     std::strerror(err));
    return static_cast<LONG>(ImageWriteError(err));
}

std::u16string_view NameOf(LPCWSTR name) {
    return name ? std::u16string_view(name) : std::u16string_view();
}

bool StorablePath(std::u16string_view path) {
    for (std::u16string_view part : SplitKeyPath(path))
        if (!StorableName(part)) return false;
    return true;
}

// Copies a name with its terminator into a buffer of *count characters, or
// fails with ERROR_MORE_DATA writing nothing but the needed count.
LONG CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD count) {
    if (*count < name.size() + 1) {
        *count = static_cast<DWORD>(name.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    *count = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

}  // namespace

std::string RelayKeyName(HKEY hKey) {
    if (hKey == HKEY_LOCAL_MACHINE) return "HKLM";
    if (hKey == HKEY_CLASSES_ROOT) return "HKCR";
    if (hKey == HKEY_CURRENT_USER) return "HKCU";
    if (hKey == HKEY_USERS) return "HKU";
    std::lock_guard<std::recursive_mutex> guard(Lock());
    const RegKey* open = State().open.Find(reinterpret_cast<uintptr_t>(hKey));
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hKey)));
    if (!open) return hex;
    std::u16string path;
    for (const RegKey* key = open; key && key->parent; key = key->parent)
        path = u"\\" + key->name + path;
    return "HKLM" + ToUtf8(path);
}

void InstallHive(std::unique_ptr<Hive> hive) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Registry& registry = State();
    registry.open.Clear();
    registry.hive = std::move(hive);
}

}  // namespace vxsim::detail

using namespace vxsim::detail;

// The merged hive is written first and takes the old one's place only once
// registry.reg holds it; keys open before are closed, as at a restart.
bool vxsim::ImportRegistry(std::string_view fileBytes, std::vector<std::string>* warnings,
                           std::string* error) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Registry& registry = Current();
    auto merged = std::make_unique<Hive>();
    std::vector<std::string> notes;
    std::string why;
    if (!MergeRegFile(fileBytes, *registry.hive, merged.get(), &notes, &why)) {
        if (error) *error = why;
        return false;
    }
    if (int err = WriteImageFile(ImageFolderFd(), "registry.reg", WriteHive(*merged))) {
        if (error)
            *error = "cannot write " + Terminal().dir + "/registry.reg: " + std::strerror(err);
        return false;
    }
    InstallHive(std::move(merged));
    if (warnings) warnings->insert(warnings->end(), notes.begin(), notes.end());
    return true;
}

extern "C" {

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                          PHKEY phkResult) {
    VX_RELAY(RegOpenKeyExW, "err key s x sam >key", hKey, lpSubKey, ulOptions, samDesired,
             phkResult);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    RegKey* base = nullptr;
    if (LONG rc = Resolve(hKey, &base)) return rc;
    RegKey* key = base;
    for (std::u16string_view part : SplitKeyPath(NameOf(lpSubKey))) {
        key = key->FindSubkey(part);
        if (!key) return ERROR_FILE_NOT_FOUND;
    }
    *phkResult = OpenHandle(key);
    return ERROR_SUCCESS;
}

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                            DWORD dwOptions, REGSAM samDesired,
                            LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                            LPDWORD lpdwDisposition) {
    VX_RELAY(RegCreateKeyExW, "err key s u s regopt sam h >key >rdisp", hKey, lpSubKey, Reserved,
             lpClass, dwOptions, samDesired, lpSecurityAttributes, phkResult, lpdwDisposition);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    DWORD fault = 0;
    if (TakeFault(vxsim::Fault::RegCreateKey, &fault)) return static_cast<LONG>(fault);
    RegKey* base = nullptr;
    if (LONG rc = Resolve(hKey, &base)) return rc;
    std::u16string_view path = NameOf(lpSubKey);
    if (!StorablePath(path)) return ERROR_INVALID_PARAMETER;
    RegKey* firstMade = nullptr;  // the top of what this call creates
    RegKey* key = base;
    for (std::u16string_view part : SplitKeyPath(path)) {
        bool made = false;
        key = key->AddSubkey(part, &made);
        if (made && !firstMade) firstMade = key;
    }
    const bool created = firstMade != nullptr;
    if (created) {
        if (LONG rc = Save()) {
            firstMade->parent->RemoveSubkey(firstMade);
            return rc;
        }
    }
    *phkResult = OpenHandle(key);
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                             LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                             LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
    VX_RELAY(RegQueryInfoKeyW, "err key h h h >u >u >u >u >u >u >u h", hKey, lpClass, lpcchClass,
             lpReserved, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
             lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    RegKey* key = nullptr;
    if (LONG rc = Resolve(hKey, &key)) return rc;
    // Keys have no class; name lengths are in characters without the
    // terminator, data lengths in bytes. The longest are looked for only
    // when asked for: a caller that counts the sub-keys of a big key does
    // not pay for a walk over all of them.
    DWORD maxSubKey = 0, maxValueName = 0, maxValue = 0;
    if (lpcbMaxSubKeyLen)
        for (const auto& sub : key->subkeys)
            maxSubKey = std::max<DWORD>(maxSubKey, static_cast<DWORD>(sub->name.size()));
    if (lpcbMaxValueNameLen || lpcbMaxValueLen)
        for (const RegValue& value : key->values) {
            maxValueName = std::max<DWORD>(maxValueName, static_cast<DWORD>(value.name.size()));
            maxValue = std::max<DWORD>(maxValue, static_cast<DWORD>(value.data.size()));
        }
    if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key->subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSubKey;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(key->values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxValueName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxValue;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData) {
    VX_RELAY(RegQueryValueExW, "err key s h >rtype h ~u", hKey, lpValueName, lpReserved, lpType,
             lpData, lpcbData);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    DWORD fault = 0;
    if (TakeFault(vxsim::Fault::RegQueryValue, &fault)) return static_cast<LONG>(fault);
    RegKey* key = nullptr;
    if (LONG rc = Resolve(hKey, &key)) return rc;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    RegValue* value = key->FindValue(NameOf(lpValueName));
    if (!value) return ERROR_FILE_NOT_FOUND;
    const DWORD size = static_cast<DWORD>(value->data.size());
    // The type is told even when the data does not fit, so that a caller
    // can size a second call for it.
    if (lpType) *lpType = value->type;
    if (lpData && *lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (lpData && size) std::memcpy(lpData, value->data.data(), size);
    if (lpcbData) *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                           const BYTE* lpData, DWORD cbData) {
    VX_RELAY(RegSetValueExW, "err key s u rtype h u", hKey, lpValueName, Reserved, dwType, lpData,
             cbData);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    DWORD fault = 0;
    if (TakeFault(vxsim::Fault::RegSetValue, &fault)) return static_cast<LONG>(fault);
    RegKey* key = nullptr;
    if (LONG rc = Resolve(hKey, &key)) return rc;
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    std::u16string_view name = NameOf(lpValueName);
    if (!StorableName(name)) return ERROR_INVALID_PARAMETER;
    if (RegValue* value = key->FindValue(name)) {
        const DWORD oldType = value->type;
        ValueBytes oldData = std::move(value->data);
        value->type = dwType;
        value->data.assign(lpData, lpData + cbData);
        key->ValuesChanged();
        if (LONG rc = Save()) {
            value->type = oldType;
            value->data = std::move(oldData);
            key->ValuesChanged();
            return rc;
        }
        return ERROR_SUCCESS;
    }
    key->SetValue(name, dwType, ValueBytes(lpData, lpData + cbData));
    if (LONG rc = Save()) {
        key->DeleteValue(name);  // it was the last one
        return rc;
    }
    return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    VX_RELAY(RegDeleteValueW, "err key s", hKey, lpValueName);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    DWORD fault = 0;
    if (TakeFault(vxsim::Fault::RegDeleteValue, &fault)) return static_cast<LONG>(fault);
    RegKey* key = nullptr;
    if (LONG rc = Resolve(hKey, &key)) return rc;
    RegValue* value = key->FindValue(NameOf(lpValueName));
    if (!value) return ERROR_FILE_NOT_FOUND;
    const size_t at = static_cast<size_t>(value - key->values.data());
    RegValue taken = key->TakeValue(at);
    if (LONG rc = Save()) {
        key->PutValue(at, std::move(taken));
        return rc;
    }
    return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    VX_RELAY(RegDeleteKeyW, "err key s", hKey, lpSubKey);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    RegKey* key = nullptr;
    if (LONG rc = Resolve(hKey, &key)) return rc;
    for (std::u16string_view part : SplitKeyPath(NameOf(lpSubKey))) {
        key = key->FindSubkey(part);
        if (!key) return ERROR_FILE_NOT_FOUND;
    }
    if (!key->parent) return ERROR_ACCESS_DENIED;  // the hive's root stays
    RegKey* parent = key->parent;
    size_t at = 0;
    while (parent->subkeys[at].get() != key) ++at;
    KeyRef taken = parent->TakeSubkey(at);
    if (LONG rc = Save()) {
        parent->PutSubkey(at, std::move(taken));
        return rc;
    }
    return ERROR_SUCCESS;
}

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                          LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                          PFILETIME lpftLastWriteTime) {
    VX_RELAY(RegEnumKeyExW, "err key u h ~u h h h h", hKey, dwIndex, lpName, lpcchName, lpReserved,
             lpClass, lpcchClass, lpftLastWriteTime);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    RegKey* key = nullptr;
    if (LONG rc = Resolve(hKey, &key)) return rc;
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    if (dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    key->cursor = dwIndex;  // the name read is likely opened next
    if (LONG rc = CopyName(key->subkeys[dwIndex]->name, lpName, lpcchName)) return rc;
    if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    VX_RELAY(RegEnumValueW, "err key u h ~u h >rtype h ~u", hKey, dwIndex, lpValueName,
             lpcchValueName, lpReserved, lpType, lpData, lpcbData);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    RegKey* key = nullptr;
    if (LONG rc = Resolve(hKey, &key)) return rc;
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    const RegValue& value = key->values[dwIndex];
    const DWORD size = static_cast<DWORD>(value.data.size());
    // Both buffers are checked before either is written.
    if (*lpcchValueName < value.name.size() + 1 || (lpData && *lpcbData < size)) {
        if (*lpcchValueName < value.name.size() + 1)
            *lpcchValueName = static_cast<DWORD>(value.name.size() + 1);
        if (lpcbData) *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    CopyName(value.name, lpValueName, lpcchValueName);
    if (lpData && size) std::memcpy(lpData, value.data.data(), size);
    if (lpcbData) *lpcbData = size;
    if (lpType) *lpType = value.type;
    return ERROR_SUCCESS;
}

LONG WINAPI RegCloseKey(HKEY hKey) {
    VX_RELAY(RegCloseKey, "err key", hKey);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER ||
        hKey == HKEY_USERS)
        return ERROR_SUCCESS;
    return State().open.Remove(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS
                                                                  : ERROR_INVALID_HANDLE;
}

}  // extern "C"
