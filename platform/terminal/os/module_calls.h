// Calls the platform makes into the code of a module LoadLibraryW loaded
// (window procedures), counted while they run: unloading the module, and
// ending the process, wait for those of other threads to return and refuse
// new ones meanwhile, so that no thread runs in a module as it is unmapped.
#pragma once

#include <string>

namespace vxsim::detail {

// One call into code at an address. Begin decides, under the terminal lock,
// which its caller holds (so that an unload that marks the module's windows
// sees the call or refuses it, and so that a closer, which takes that lock
// to announce itself, sees it published); the call's end is counted when the
// object goes. A call costs no lock of its own unless a module is being
// closed or the process ends.
class ModuleCall {
public:
    ModuleCall() = default;
    ~ModuleCall();
    ModuleCall(const ModuleCall&) = delete;
    ModuleCall& operator=(const ModuleCall&) = delete;
    // False when the code lies in a module being unloaded, or the process is
    // ending, and another thread does that: the call must not be made.
    bool Begin(const void* code);

private:
    void* m_module = nullptr;
    // Where the call is published: a slot of the thread's own list (found
    // without the gate's lock), or -1 for the gate's shared list.
    int m_slot = -1;
};

// The loader's side: a loaded module's code ranges are learnt after dlopen;
// Close refuses calls into it from other threads and waits for those
// running (the caller holds the loader lock and not the terminal lock,
// which Close takes for a moment);
// Contains answers for its old ranges until Forget, after dlclose.
void ModuleCodeLoaded(void* dl);
void CloseModuleCode(void* dl, const std::string& name);
bool ModuleContains(void* dl, const void* code);
void ForgetModuleCode(void* dl);

// Held while the process ends (StopTerminal, EndProcess, a start that ends
// the process): calls into every module from other threads are refused, and
// the constructor waits for those running, before any platform lock is
// taken (it takes the terminal lock for a moment itself).
class ProcessEnding {
public:
    ProcessEnding();
    ~ProcessEnding();
    ProcessEnding(const ProcessEnding&) = delete;
    ProcessEnding& operator=(const ProcessEnding&) = delete;
};

}  // namespace vxsim::detail
