// The message-box service: the system's own modal box, which waits for a
// person (or whoever watches the desktop for the program's dialogs) to
// answer it.
#include "platform/afx.h"

#include <string>

namespace {

// The framework's box is titled with the name of the module that asks for
// it, without its folder or extension.
std::wstring ModuleTitle(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return std::wstring();
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring name(path, n < MAX_PATH ? n : 0);
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT nIDHelp) {
    const std::wstring caption = ModuleTitle(__builtin_return_address(0));
    // The box belongs to no window: the library has none a person sees.
    return MessageBoxW(nullptr, lpszText ? lpszText : L"", caption.c_str(), nType);
}
