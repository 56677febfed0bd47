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
    std::wstring name = vxwin::ModuleFileName(address);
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
