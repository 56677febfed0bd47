// The calls the platform makes into loaded modules, counted while they run
// (module_calls.h): an unload and the end of the process wait for them.
#include "module_calls.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vxsim::detail {
namespace {

struct CodeRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    void* dl = nullptr;
};

struct Running {
    void* dl;
    std::thread::id thread;
};

// A leaf lock: taken under the terminal lock, nothing is taken under it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CodeRange> ranges;  // of every module loaded
    std::vector<std::pair<void*, std::thread::id>> closing;
    std::thread::id ender;  // the thread ending the process, if any
    int enderDepth = 0;
    std::vector<Running> running;
};
Gate& TheGate() {
    static Gate* gate = new Gate;  // calls may end after static destruction
    return *gate;
}

void* ModuleAt(const Gate& gate, uintptr_t address) {
    for (const CodeRange& range : gate.ranges)
        if (address >= range.begin && address < range.end) return range.dl;
    return nullptr;
}

// Waits until no other thread runs in the module (any module for null);
// says on stderr when that takes long (a call blocked on the waiting thread).
void WaitForOthers(Gate& gate, std::unique_lock<std::mutex>& lock, void* dl, const char* what) {
    const std::thread::id self = std::this_thread::get_id();
    auto othersRun = [&] {
        return std::any_of(gate.running.begin(), gate.running.end(), [&](const Running& r) {
            return r.thread != self && (!dl || r.dl == dl);
        });
    };
    if (gate.changed.wait_for(lock, std::chrono::seconds(5), [&] { return !othersRun(); })) return;
    std::fprintf(stderr, "vxplatform: %s waits for another thread's window procedure to return\n",
                 what);
    gate.changed.wait(lock, [&] { return !othersRun(); });
}

}  // namespace

bool ModuleCall::Begin(const void* code) {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> guard(gate.mutex);
    void* dl = ModuleAt(gate, reinterpret_cast<uintptr_t>(code));
    if (!dl) return true;  // the program's own code, or the platform's
    const std::thread::id self = std::this_thread::get_id();
    if (gate.enderDepth > 0 && gate.ender != self) return false;
    for (const auto& [closing, closer] : gate.closing)
        if (closing == dl && closer != self) return false;
    gate.running.push_back({dl, self});
    m_module = dl;
    return true;
}

ModuleCall::~ModuleCall() {
    if (!m_module) return;
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> guard(gate.mutex);
    const std::thread::id self = std::this_thread::get_id();
    auto it = std::find_if(gate.running.begin(), gate.running.end(),
                           [&](const Running& r) { return r.dl == m_module && r.thread == self; });
    if (it != gate.running.end()) gate.running.erase(it);
    gate.changed.notify_all();
}

void ModuleCodeLoaded(void* dl) {
    struct link_map* map = nullptr;
    if (::dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) return;
    struct Search {
        const struct link_map* map;
        void* dl;
        std::vector<CodeRange> found;
    } search{map, dl, {}};
    ::dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_addr != s->map->l_addr || !info->dlpi_name || !s->map->l_name ||
                std::strcmp(info->dlpi_name, s->map->l_name) != 0)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
                const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
                s->found.push_back({begin, begin + ph.p_memsz, s->dl});
            }
            return 1;
        },
        &search);
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> guard(gate.mutex);
    gate.ranges.insert(gate.ranges.end(), search.found.begin(), search.found.end());
}

void CloseModuleCode(void* dl, const std::string& name) {
    Gate& gate = TheGate();
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.closing.emplace_back(dl, std::this_thread::get_id());
    WaitForOthers(gate, lock, dl, ("unloading " + name).c_str());
}

bool ModuleContains(void* dl, const void* code) {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> guard(gate.mutex);
    return ModuleAt(gate, reinterpret_cast<uintptr_t>(code)) == dl;
}

void ForgetModuleCode(void* dl) {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> guard(gate.mutex);
    auto& ranges = gate.ranges;
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [&](const CodeRange& r) { return r.dl == dl; }),
                 ranges.end());
    auto& closing = gate.closing;
    closing.erase(std::remove_if(closing.begin(), closing.end(),
                                 [&](const auto& entry) { return entry.first == dl; }),
                  closing.end());
    gate.changed.notify_all();
}

ProcessEnding::ProcessEnding() {
    Gate& gate = TheGate();
    std::unique_lock<std::mutex> lock(gate.mutex);
    const std::thread::id self = std::this_thread::get_id();
    // One thread ends the process at a time.
    gate.changed.wait(lock, [&] { return gate.enderDepth == 0 || gate.ender == self; });
    gate.ender = self;
    ++gate.enderDepth;
    WaitForOthers(gate, lock, nullptr, "ending the process");
}

ProcessEnding::~ProcessEnding() {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> guard(gate.mutex);
    if (--gate.enderDepth == 0) gate.ender = std::thread::id();
    gate.changed.notify_all();
}

}  // namespace vxsim::detail
