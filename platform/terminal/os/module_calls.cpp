// The calls the platform makes into loaded modules, counted while they run
// (module_calls.h): an unload and the end of the process wait for them.
#include "module_calls.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "terminal.h"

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

// The calls a thread makes into modules, innermost last, published for the
// threads that close a module or end the process. Only the thread itself
// writes them; those threads read them under the gate's lock.
constexpr int kThreadSlots = 16;
struct ThreadCalls {
    std::thread::id thread = std::this_thread::get_id();
    std::atomic<int> depth{0};
    std::atomic<void*> modules[kThreadSlots] = {};
};

// A leaf lock: taken under the terminal lock, nothing is taken under it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CodeRange> ranges;  // of every module loaded
    std::vector<std::pair<void*, std::thread::id>> closing;
    std::thread::id ender;  // the thread ending the process, if any
    int enderDepth = 0;
    std::vector<Running> running;       // calls not published by their thread
    std::vector<ThreadCalls*> threads;  // every thread that made a call
    // Raised while a module is closed or the process ends: a call then takes
    // the lock. Each change of the ranges counts in version.
    std::atomic<int> barriers{0};
    std::atomic<uint64_t> version{0};
};
Gate& TheGate() {
    static Gate* gate = new Gate;  // calls may end after static destruction
    return *gate;
}

// The thread's published calls, listed in the gate while the thread lives;
// t_calls finds them, and is null again once the thread's end took them
// out (a call made later, by another object's end, takes the lock).
thread_local ThreadCalls* t_calls __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool t_callsEnded __attribute__((tls_model("initial-exec"))) = false;
struct ThreadCallsEntry {
    ThreadCallsEntry() {
        Gate& gate = TheGate();
        std::lock_guard<std::mutex> guard(gate.mutex);
        gate.threads.push_back(&calls);
        t_calls = &calls;
    }
    ~ThreadCallsEntry() {
        Gate& gate = TheGate();
        std::lock_guard<std::mutex> guard(gate.mutex);
        gate.threads.erase(std::find(gate.threads.begin(), gate.threads.end(), &calls));
        t_calls = nullptr;
        t_callsEnded = true;
    }
    ThreadCalls calls;
};
ThreadCalls* ThisThreadCalls() {
    if (t_calls || t_callsEnded) return t_calls;
    thread_local ThreadCallsEntry entry;
    return &entry.calls;
}

// The modules found for the thread's last few code addresses (window
// procedures, mostly), good while the ranges stay at that version.
constexpr int kLookups = 4;
struct LastLookups {
    uint64_t version = ~uint64_t{0};
    int next = 0;
    const void* code[kLookups] = {};
    void* dl[kLookups] = {};
};
thread_local LastLookups t_lastLookups __attribute__((tls_model("initial-exec")));

void* ModuleAt(const Gate& gate, uintptr_t address) {
    for (const CodeRange& range : gate.ranges)
        if (address >= range.begin && address < range.end) return range.dl;
    return nullptr;
}

// Whether another thread runs in the module (in any module for null): in
// the gate's list or among the calls it published itself.
bool OthersRun(const Gate& gate, void* dl) {
    const std::thread::id self = std::this_thread::get_id();
    for (const Running& r : gate.running)
        if (r.thread != self && (!dl || r.dl == dl)) return true;
    for (const ThreadCalls* calls : gate.threads) {
        if (calls->thread == self) continue;
        const int depth = std::min(calls->depth.load(std::memory_order_acquire), kThreadSlots);
        for (int i = 0; i < depth; ++i) {
            void* running = calls->modules[i].load(std::memory_order_relaxed);
            if (running && (!dl || running == dl)) return true;
        }
    }
    return false;
}

// Waits until no other thread runs in the module (any module for null);
// says on stderr when that takes long (a call blocked on the waiting thread).
// A published call that ends does not signal: the lists are looked at again
// every millisecond.
void WaitForOthers(Gate& gate, std::unique_lock<std::mutex>& lock, void* dl, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool said = false;
    while (OthersRun(gate, dl)) {
        if (!said && std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr,
                         "vxplatform: %s waits for another thread's window procedure to return\n",
                         what);
            said = true;
        }
        gate.changed.wait_for(lock, std::chrono::milliseconds(1));
    }
}

// The module that holds the code, from the thread's last lookups while the
// ranges have not changed. Answers the version it was found at.
void* LookUpModule(Gate& gate, const void* code, uint64_t* version) {
    LastLookups& last = t_lastLookups;
    if (last.version == gate.version.load(std::memory_order_acquire)) {
        for (int i = 0; i < kLookups; ++i) {
            if (last.code[i] == code) {
                *version = last.version;
                return last.dl[i];
            }
        }
    }
    std::lock_guard<std::mutex> guard(gate.mutex);
    const uint64_t now = gate.version.load(std::memory_order_relaxed);
    if (last.version != now) last = LastLookups{now};
    const int i = last.next;
    last.next = (i + 1) % kLookups;
    last.code[i] = code;
    last.dl[i] = ModuleAt(gate, reinterpret_cast<uintptr_t>(code));
    *version = now;
    return last.dl[i];
}

// Raised under the terminal lock, which every Begin holds: the calls begun
// before are in the lists, those after see the barrier. The gate's lock is
// not held (it comes after the terminal lock).
void RaiseBarrier(Gate& gate) {
    std::lock_guard<std::recursive_mutex> terminal(Lock());
    gate.barriers.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Begin runs under the terminal lock, and a closer raises the barrier under
// it too before it reads the lists: either the call was published first and
// the closer waits for it, or the call sees the barrier and decides under
// the gate's lock. Only then does a call cost a lock. The barrier is lowered
// after the ranges changed, so a call that finds it lowered also finds the
// module gone.
bool ModuleCall::Begin(const void* code) {
    Gate& gate = TheGate();
    uint64_t version = 0;
    void* dl = LookUpModule(gate, code, &version);
    if (!dl) return true;  // the program's own code, or the platform's
    ThreadCalls* calls = ThisThreadCalls();
    const int depth = calls ? calls->depth.load(std::memory_order_relaxed) : kThreadSlots;
    if (depth < kThreadSlots) {
        calls->modules[depth].store(dl, std::memory_order_relaxed);
        calls->depth.store(depth + 1, std::memory_order_relaxed);
        if (gate.barriers.load(std::memory_order_acquire) == 0 &&
            gate.version.load(std::memory_order_relaxed) == version) {
            m_module = dl;
            m_slot = depth;
            return true;
        }
        calls->modules[depth].store(nullptr, std::memory_order_relaxed);
        calls->depth.store(depth, std::memory_order_release);
    }
    std::lock_guard<std::mutex> guard(gate.mutex);
    dl = ModuleAt(gate, reinterpret_cast<uintptr_t>(code));
    if (!dl) return true;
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
    if (m_slot >= 0) {
        t_calls->depth.store(m_slot, std::memory_order_release);
        return;
    }
    std::lock_guard<std::mutex> guard(gate.mutex);
    const std::thread::id self = std::this_thread::get_id();
    auto it = std::find_if(gate.running.rbegin(), gate.running.rend(),
                           [&](const Running& r) { return r.dl == m_module && r.thread == self; });
    if (it != gate.running.rend()) gate.running.erase(std::next(it).base());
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
    gate.version.fetch_add(1, std::memory_order_release);
}

void CloseModuleCode(void* dl, const std::string& name) {
    Gate& gate = TheGate();
    {
        std::lock_guard<std::mutex> guard(gate.mutex);
        gate.closing.emplace_back(dl, std::this_thread::get_id());
    }
    RaiseBarrier(gate);
    std::unique_lock<std::mutex> lock(gate.mutex);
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
    gate.version.fetch_add(1, std::memory_order_relaxed);
    auto& closing = gate.closing;
    const auto closed = std::remove_if(closing.begin(), closing.end(),
                                       [&](const auto& entry) { return entry.first == dl; });
    gate.barriers.fetch_sub(static_cast<int>(closing.end() - closed), std::memory_order_release);
    closing.erase(closed, closing.end());
    gate.changed.notify_all();
}

ProcessEnding::ProcessEnding() {
    Gate& gate = TheGate();
    const std::thread::id self = std::this_thread::get_id();
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        // One thread ends the process at a time.
        gate.changed.wait(lock, [&] { return gate.enderDepth == 0 || gate.ender == self; });
        gate.ender = self;
        ++gate.enderDepth;
    }
    RaiseBarrier(gate);
    std::unique_lock<std::mutex> lock(gate.mutex);
    WaitForOthers(gate, lock, nullptr, "ending the process");
}

ProcessEnding::~ProcessEnding() {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> guard(gate.mutex);
    if (--gate.enderDepth == 0) gate.ender = std::thread::id();
    gate.barriers.fetch_sub(1, std::memory_order_release);
    gate.changed.notify_all();
}

}  // namespace vxsim::detail
