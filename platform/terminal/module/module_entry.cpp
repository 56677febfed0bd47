// Linked into every library the stand-in can load, after the library's own
// code: the attach and detach steps for a library that the host's loader
// (dlopen, as .NET's P/Invoke and Python's ctypes use) loaded rather than
// LoadLibraryW, so that it gets the same start-up and clean-up either way.
//
// A library's static objects are constructed in the order of its object
// files and destroyed in the reverse order, so that
//   - kLast, in this file linked last, is constructed after the library's
//     application object and destroyed before it: the attach step runs once
//     the object is whole, the exit step while it still is;
//   - kFirst, constructed before any other object of the library, is
//     destroyed after all of them: the module leaves the loader's list once
//     the library's static destruction has ended.
// For a load through LoadLibraryW the loader does all of this itself and the
// calls below return at once.

extern "C" {
// The platform's side (loader.cpp); any address inside the library names it.
// Weak: a library that does not use the platform has none of this to do.
__attribute__((weak)) void vxsim_host_module_constructed(const void* address);
__attribute__((weak)) void vxsim_host_module_exiting(const void* address);
__attribute__((weak)) void vxsim_host_module_destroyed(const void* address);
}

namespace {

struct First {
    ~First() {
        if (vxsim_host_module_destroyed) vxsim_host_module_destroyed(this);
    }
};
__attribute__((init_priority(101))) First kFirst;

struct Last {
    Last() {
        if (vxsim_host_module_constructed) vxsim_host_module_constructed(this);
    }
    ~Last() {
        if (vxsim_host_module_exiting) vxsim_host_module_exiting(this);
    }
};
Last kLast;

}  // namespace
