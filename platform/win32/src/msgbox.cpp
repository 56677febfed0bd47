// The message-box service: a box is modal on Win32 and would stop a run no
// one watches, so it is recorded in the message-box log and answered OK at
// once, as the terminal's simulator does.
#include "logs.h"
#include "platform/afx.h"
#include "platform/control.h"

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT nIDHelp) {
    const std::u16string text =
        lpszText ? std::u16string(reinterpret_cast<const char16_t*>(lpszText)) : std::u16string();
    vxwin::AppendLog(L"msgbox.log", vxsim::ToUtf8(text) + "\n");
    return IDOK;
}
