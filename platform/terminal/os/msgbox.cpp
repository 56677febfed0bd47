// The message-box service: every box is recorded in the image's message-box
// log (one line per box: type, caption, text) and answered OK at once, as if
// the user dismissed it.
#include <dlfcn.h>

#include <string>

#include "logs.h"
#include "platform/afx.h"
#include "platform/control.h"
#include "relay.h"
#include "terminal.h"

namespace vxsim {
namespace {

// The framework's box is titled with the application's name, which is the
// name of the module that asks for the box.
std::u16string ModuleTitle(const void* address) {
    // A library LoadLibraryW loaded goes by the name it was loaded by (the
    // host knows it only by its descriptor's /proc name), any other module
    // by its file's.
    std::string name;
    Dl_info info{};
    if (!detail::LoadedModuleName(address, &name)) {
        if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
        name = info.dli_fname;
    }
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return ToUtf16(name);
}

int Show(UINT type, std::u16string caption, LPCWSTR text) {
    MessageBoxEntry box;
    box.type = type;
    box.caption = std::move(caption);
    box.text = text ? text : u"";
    detail::AppendMessageBox(box);
    return IDOK;
}

}  // namespace

}  // namespace vxsim

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT nIDHelp) {
    VX_RELAY(AfxMessageBox, "d s x u", lpszText, nType, nIDHelp);
    return vxsim::Show(nType, vxsim::ModuleTitle(__builtin_return_address(0)), lpszText);
}

extern "C" int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    VX_RELAY(MessageBoxW, "d h s s x", hWnd, lpText, lpCaption, uType);
    return vxsim::Show(uType, lpCaption ? lpCaption : u"Error", lpText);
}
