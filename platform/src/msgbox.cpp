// The message-box service: every box is recorded in the image's message-box
// log and answered OK at once, as if the user dismissed it.
#include "platform/afx.h"
#include "terminal.h"

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT nIDHelp) {
    vxsim::detail::AppendMessageBox(lpszText ? lpszText : u"");
    return IDOK;
}

extern "C" int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    vxsim::detail::AppendMessageBox(lpText ? lpText : u"");
    return IDOK;
}
