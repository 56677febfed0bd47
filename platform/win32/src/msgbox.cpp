// The message-box service: a box is modal on Win32 and would stop a run no
// one watches, so it is recorded in the message-box log and answered OK at
// once, in the same form as on the simulated terminal.
#include "logs.h"
#include "platform/afx.h"
#include "platform/control.h"

namespace {

// The framework's box is titled with the name of the module that asks for
// it, without its extension.
std::u16string ModuleTitle(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return std::u16string();
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring name(path, n);
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return std::u16string(reinterpret_cast<const char16_t*>(name.c_str()), name.size());
}

}  // namespace

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT nIDHelp) {
    vxsim::MessageBoxEntry box;
    box.type = nType;
    box.caption = ModuleTitle(__builtin_return_address(0));
    if (lpszText) box.text = reinterpret_cast<const char16_t*>(lpszText);
    vxwin::AppendLog(L"msgbox.log", vxsim::FormatMessageBoxEntry(box) + "\n");
    return IDOK;
}
