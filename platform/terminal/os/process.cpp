// The simulated process: its end (EndProcess), and the lists of what it holds
// (windows, classes, open handles) for tests and the simulator.
#include <mutex>

#include "handles.h"
#include "platform/control.h"
#include "terminal.h"
#include "window_state.h"

namespace vxsim::detail {
namespace {

// Every handle of the process is closed when it ends; an event lives on only
// while another program keeps a handle, and none does once the process is gone.
void CloseAllHandles() {
    for (const auto& entry : AllHandles()) RemoveHandle(entry.first);
}

const bool g_registered = (OnPhase(Phase::EndProcess, 30, CloseAllHandles), true);

}  // namespace
}  // namespace vxsim::detail

namespace vxsim {

// Modules are freed first (their libraries' destructors still run against the
// live process), then windows, classes, hot keys and queues, then handles.
// Freeing modules takes the loader lock, and it comes before the terminal's.
void EndProcess() {
    detail::ProcessGuard guard;
    detail::RunPhase(detail::Phase::EndProcess);
}

std::vector<WindowInfo> Windows() {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    std::vector<WindowInfo> list;
    for (const auto& [value, w] : detail::Windowing().windows)
        list.push_back({w.hwnd, w.className, w.title, w.threadId, w.style, w.exStyle, w.x, w.y,
                        w.width, w.height, w.parent, w.menu});
    return list;
}

std::vector<ClassInfo> Classes() {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    std::vector<ClassInfo> list;
    for (const auto& cls : detail::Windowing().classes) {
        const WNDCLASSW& f = cls.fields;
        list.push_back({cls.name, cls.instance, f.style, cls.proc, f.cbClsExtra, f.cbWndExtra,
                        f.hIcon, f.hCursor, f.hbrBackground, cls.menuName});
    }
    return list;
}

std::vector<HandleInfo> Handles() {
    std::vector<HandleInfo> list;
    for (const auto& entry : detail::AllHandles())
        list.push_back({entry.first, entry.second->Kind(), entry.second->Name()});
    return list;
}

}  // namespace vxsim
