// The loader: LoadLibraryW, FreeLibrary, GetProcAddressW, GetModuleHandleW,
// and the control interface's Modules and HideExport.
//
// A library is loaded from the very file the walk into root/ opened: the
// walk's descriptor is handed to dlopen as /proc/self/fd/N, so that nothing
// renamed or linked over the path after the walk is loaded instead. The
// descriptor stays open as long as the host's loader knows the library by
// that name (it matches loaded objects by name first), and one module is one
// file: the same device and inode, whatever path led to it.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "afx_app_internal.h"
#include "faults.h"
#include "image_path.h"
#include "module_calls.h"
#include "path_map.h"
#include "platform/control.h"
#include "platform/loader.h"
#include "platform/sysinfo.h"
#include "relay.h"
#include "terminal.h"
#include "window_state.h"

namespace vxsim::detail {
namespace {

struct Module {
    void* dl = nullptr;
    int fd = -1;  // the file loaded, open while the host's loader knows it by its /proc name
    dev_t dev = 0;
    ino_t ino = 0;
    std::string hostPath;     // the host path the walk found it at (what Modules reports)
    std::u16string fileName;  // the file's own name, as the terminal spells it
    int refCount = 0;
    std::vector<CWinApp*> apps;  // application objects attached by this load
    // Set while the module detaches (its exit step and static destruction):
    // it still answers for its own handle, but no load or look-up by name
    // finds it any more.
    bool detaching = false;
    // Loaded by the host's loader (dlopen) rather than LoadLibraryW: the
    // host's dlclose unloads it, and the library's own entry tells us.
    bool hostLoaded = false;
};

// Loads, frees and the attach and exit steps run one at a time under the
// loader lock (terminal.h gives its place in the lock order); the same thread
// may nest them.
std::vector<Module> g_modules;  // in load order

// LoadLibraryW calls in dlopen on this thread: a library constructed
// meanwhile is attached by that call (a library's construction may load
// others, so they nest).
thread_local int t_platformLoads = 0;

// The executable's module: a handle of its own that no library can have.
char g_executableTag;
HMODULE ExecutableModule() { return reinterpret_cast<HMODULE>(&g_executableTag); }

HMODULE HandleOf(const Module& module) { return reinterpret_cast<HMODULE>(module.dl); }

// The module of a handle; a detaching one only when detaching is true (it
// still answers for its own handle while it detaches).
Module* FindModule(HMODULE handle, bool detaching = true) {
    for (auto& module : g_modules)
        if (HandleOf(module) == handle && !module.detaching) return &module;
    if (detaching)
        for (auto& module : g_modules)
            if (HandleOf(module) == handle) return &module;
    return nullptr;
}

std::u16string FoldAscii(std::u16string_view text) {
    std::u16string folded(text);
    for (auto& ch : folded)
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
    return folded;
}

bool IsPathName(std::u16string_view name) {
    return name.find_first_of(u"\\/:") != std::u16string_view::npos;
}

// A bare name without an extension means a ".dll", as on the platform.
std::u16string WithExtension(std::u16string name) {
    if (name.find(u'.') == std::u16string::npos) name += u".dll";
    return name;
}

std::u16string FileNameOf(std::u16string_view path) {
    size_t slash = path.find_last_of(u"\\/");
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// A library file found inside the image, open: what is loaded is what the
// walk checked.
struct LibraryFile {
    LibraryFile() = default;
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;
    ~LibraryFile() {
        if (fd >= 0) close(fd);
    }
    int Release() {
        int taken = fd;
        fd = -1;
        return taken;
    }
    int fd = -1;
    struct stat st {};
    std::string hostPath;
};

// Whether a device path names a library file inside the image (a folder, a
// link or a name written as a folder is none); if so, opens it through the
// walk's folder, never through a link.
bool FindLibraryFile(std::u16string_view devicePath, LibraryFile* file) {
    WalkedPath path;
    if (WalkPath(devicePath, &path) != ERROR_SUCCESS || !path.exists() ||
        !S_ISREG(path.st().st_mode) || path.namesFolder())
        return false;
    // Non-blocking, so that a FIFO swapped in after the walk cannot hang
    // the open; the fstat then refuses anything but a plain file.
    int fd = path.Open(O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    if (file->fd >= 0) close(file->fd);
    file->fd = fd;
    file->st = st;
    file->hostPath = path.hostPath();
    return true;
}

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Closes a freed module's descriptor, unless the host's loader still knows a
// library by its /proc name (dlclose may keep an object loaded): the number
// is then never given to another file, which that name would then load.
void ReleaseModuleFile(int fd) {
    if (fd < 0) return;
    if (void* still = ::dlopen(ProcName(fd).c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        ::dlclose(still);
        return;
    }
    close(fd);
}

// The host file a name stands for: a device path inside root/, or a bare name
// searched where the device's loader looks: the folder of the program that
// was started, then \Windows (where the platform's folder shows when the
// profile names "@platform"), then the image's extra loader folders in order.
bool ResolveLibrary(std::u16string_view name, LibraryFile* file) {
    if (IsPathName(name)) return FindLibraryFile(name, file);
    std::vector<std::u16string> folders;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        const Profile& profile = Terminal().profile;
        const std::u16string& program = profile.programPath;
        size_t slash = program.find_last_of(u"\\/");
        if (slash != std::u16string::npos) folders.push_back(program.substr(0, slash));
        folders.push_back(u"\\Windows");
        for (const auto& folder : profile.loaderFolders)
            if (folder != u"@platform" && FoldName(folder) != u"\\WINDOWS")
                folders.push_back(folder);
    }
    for (const auto& folder : folders) {
        std::u16string devicePath = folder;
        if (devicePath.empty() || (devicePath.back() != u'\\' && devicePath.back() != u'/'))
            devicePath += u'\\';
        devicePath += name;
        if (FindLibraryFile(devicePath, file)) return true;
    }
    return false;
}

bool IsHidden(const std::u16string& fileName, const std::string& exportName) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::u16string folded = FoldAscii(fileName);
    for (const auto& entry : Terminal().profile.hiddenExports) {
        size_t bang = entry.find('!');
        if (bang == std::string::npos) continue;
        if (entry.compare(bang + 1, std::string::npos, exportName) != 0) continue;
        if (FoldAscii(ToUtf16(entry.substr(0, bang))) == folded) return true;
    }
    return false;
}

// Export names are plain ASCII; anything else names no export.
bool NarrowName(LPCWSTR name, std::string* narrow) {
    narrow->clear();
    for (; *name; ++name) {
        if (*name >= 0x80) return false;
        narrow->push_back(static_cast<char>(*name));
    }
    return !narrow->empty();
}

// Unloads a module whose count reached 0: the exit step of its application
// objects, then dlclose runs the library's static destruction. The module
// stays registered until both have ended, so that its own file name and
// exports are still there for its exit code.
void Unload(HMODULE handle) {
    auto it = std::find_if(g_modules.begin(), g_modules.end(),
                           [&](const Module& m) { return HandleOf(m) == handle && !m.detaching; });
    if (it == g_modules.end()) return;
    it->detaching = true;
    void* dl = it->dl;
    const std::string name = ToUtf8(it->fileName);
    const std::vector<CWinApp*> apps = it->apps;
    // Other threads' window procedures in it return first; none starts again.
    CloseModuleCode(dl, name);
    for (CWinApp* app : apps)
        if (AppAlive(app)) ExitApp(app);
    void* linkMap = RelayLinkMap(dl);
    ::dlclose(dl);
    RelayModuleUnloaded(linkMap);
    // Its windows left on other threads are never called again.
    WindowsOfUnloadedModule(dl, name);
    ForgetModuleCode(dl);
    // The exit code may have loaded other libraries: look the record up again.
    auto gone = std::find_if(g_modules.begin(), g_modules.end(),
                             [&](const Module& m) { return m.dl == dl && m.detaching; });
    if (gone != g_modules.end()) {
        ReleaseModuleFile(gone->fd);
        g_modules.erase(gone);
    }
}

// The end of the process frees every module, the latest first; a library's
// destruction may free the libraries it loaded itself.
void FreeAllModules() {
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    for (;;) {
        auto last = std::find_if(g_modules.rbegin(), g_modules.rend(),
                                 [](const Module& m) { return !m.detaching; });
        if (last == g_modules.rend()) break;
        Unload(HandleOf(*last));
    }
}

const bool g_registered = (OnPhase(Phase::EndProcess, 10, FreeAllModules), true);

}  // namespace
}  // namespace vxsim::detail

extern "C" {

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    VX_RELAY(LoadLibraryW, "h s", lpLibFileName);
    using namespace vxsim::detail;
    DWORD fault = 0;
    if (TakeFault(vxsim::Fault::LoadLibrary, &fault)) {
        SetLastError(fault);
        return nullptr;
    }
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The image the program asked for did not start: nothing of it loads.
    if (TerminalRefused()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    std::u16string name(lpLibFileName);
    if (!IsPathName(name)) {
        name = WithExtension(name);
        // A bare name that is already loaded is that module, wherever it lies.
        std::u16string folded = FoldAscii(name);
        for (auto& module : g_modules) {
            if (!module.detaching && FoldAscii(module.fileName) == folded) {
                ++module.refCount;
                return HandleOf(module);
            }
        }
    }
    LibraryFile file;
    if (!ResolveLibrary(name, &file)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // One file is one module, whatever path or name led to it.
    for (auto& module : g_modules) {
        if (!module.detaching && module.dev == file.st.st_dev && module.ino == file.st.st_ino) {
            ++module.refCount;
            return HandleOf(module);
        }
    }

    const std::string& hostPath = file.hostPath;
    const std::string procName = ProcName(file.fd);
    size_t mark = PendingAppMark();
    RelayModuleLoading(procName, FileNameOf(name));
    ++t_platformLoads;
    void* dl = ::dlopen(procName.c_str(), RTLD_NOW | RTLD_LOCAL);
    --t_platformLoads;
    std::vector<CWinApp*> apps = TakePendingApps(mark);
    // The load is over: a module it did not add (none, or one loaded before)
    // drops out of the relay's list of files being loaded.
    if (!dl || FindModule(reinterpret_cast<HMODULE>(dl), false))
        RelayModuleLoaded(nullptr, FileNameOf(name));
    if (!dl) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "vxplatform: cannot load %s: %s\n", hostPath.c_str(),
                     why ? why : "unknown error");
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    if (Module* same = FindModule(reinterpret_cast<HMODULE>(dl), false)) {
        // The same file under another name: one module, one more reference.
        ::dlclose(dl);
        ++same->refCount;
        return HandleOf(*same);
    }

    Module module;
    module.dl = dl;
    module.dev = file.st.st_dev;
    module.ino = file.st.st_ino;
    module.hostPath = hostPath;
    module.fd = file.Release();
    module.fileName = FileNameOf(name);
    module.refCount = 1;
    module.apps = apps;
    g_modules.push_back(module);
    RelayModuleLoaded(dl, module.fileName);
    ModuleCodeLoaded(dl);
    HMODULE handle = reinterpret_cast<HMODULE>(dl);

    // The attach step, with the module already known, so that InitInstance
    // may ask for its own handle.
    for (CWinApp* app : apps) {
        if (!AttachApp(app, handle)) {
            Unload(handle);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    return handle;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    VX_RELAY(FreeLibrary, "b h", hLibModule);
    using namespace vxsim::detail;
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    Module* module = FindModule(hLibModule);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (module->detaching) return TRUE;  // already on its way out
    if (--module->refCount == 0) Unload(hLibModule);
    return TRUE;
}

FARPROC WINAPI GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName) {
    VX_RELAY(GetProcAddressW, "h h s", hModule, lpProcName);
    using namespace vxsim::detail;
    std::string name;
    // Ordinals (a small number in place of the name) are not offered.
    if (!lpProcName || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000 ||
        !NarrowName(lpProcName, &name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    Module* module = FindModule(hModule);
    if (!module) {
        SetLastError(hModule == ExecutableModule() ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (IsHidden(module->fileName, name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = ::dlsym(module->dl, name.c_str());
    // dlsym also searches the libraries this one depends on; an export is
    // only the module's own.
    if (symbol) {
        Dl_info info{};
        struct link_map* owner = nullptr;
        struct link_map* self = nullptr;
        if (!::dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
            ::dlinfo(module->dl, RTLD_DI_LINKMAP, &self) != 0 || owner != self)
            symbol = nullptr;
    }
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    VX_RELAY(GetModuleHandleW, "h s", lpModuleName);
    using namespace vxsim::detail;
    if (!lpModuleName) return ExecutableModule();
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    std::u16string name(lpModuleName);
    if (IsPathName(name)) {
        WalkedPath path;
        if (WalkPath(name, &path) == ERROR_SUCCESS && path.exists() && !path.namesFolder()) {
            for (auto& module : g_modules)
                if (module.dev == path.st().st_dev && module.ino == path.st().st_ino)
                    return HandleOf(module);
        }
    } else {
        std::u16string folded = FoldAscii(WithExtension(name));
        for (auto& module : g_modules)
            if (FoldAscii(module.fileName) == folded) return HandleOf(module);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

}  // extern "C"

// A library the host's loader loaded: its entry (module_entry.cpp, linked
// into every loadable library) reports it constructed, exiting and gone.
namespace vxsim::detail {
namespace {

// The module an address lies in: its link map (the handle dlopen answers)
// and its file.
bool ModuleOfAddress(const void* address, void** linkMap, std::string* file) {
    Dl_info info{};
    struct link_map* map = nullptr;
    if (!::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map)
        return false;
    *linkMap = map;
    *file = info.dli_fname ? info.dli_fname : "";
    if (char* resolved = ::realpath(file->c_str(), nullptr)) {
        *file = resolved;
        std::free(resolved);
    }
    return true;
}

}  // namespace
}  // namespace vxsim::detail

extern "C" VXPLATFORM_API void vxsim_host_module_constructed(const void* address) {
    using namespace vxsim::detail;
    // A load through LoadLibraryW attaches its library itself, after dlopen.
    if (t_platformLoads > 0) return;
    void* dl = nullptr;
    std::string file;
    if (!ModuleOfAddress(address, &dl, &file)) return;
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    if (FindModule(reinterpret_cast<HMODULE>(dl), false)) return;
    // The application objects this library constructed are its own.
    std::vector<CWinApp*> apps;
    for (CWinApp* app : TakePendingApps(0)) {
        void* owner = nullptr;
        std::string ignored;
        if (ModuleOfAddress(app, &owner, &ignored) && owner == dl)
            apps.push_back(app);
        else
            ReturnPendingApp(app);
    }
    Module module;
    module.dl = dl;
    module.hostPath = file;
    module.fileName = vxsim::ToUtf16(file.substr(file.find_last_of('/') + 1));
    // The same file loaded later through LoadLibraryW is this module.
    struct stat st;
    if (::stat(module.hostPath.c_str(), &st) == 0) {
        module.dev = st.st_dev;
        module.ino = st.st_ino;
    }
    module.refCount = 1;
    module.apps = apps;
    module.hostLoaded = true;
    g_modules.push_back(module);
    RelayModuleLoaded(dl, module.fileName);
    for (CWinApp* app : apps)
        if (!AttachApp(app, reinterpret_cast<HMODULE>(dl)))
            std::fprintf(stderr, "vxplatform: %s: its application object's InitInstance failed\n",
                         file.c_str());
}

extern "C" VXPLATFORM_API void vxsim_host_module_exiting(const void* address) {
    using namespace vxsim::detail;
    void* dl = nullptr;
    std::string file;
    if (!ModuleOfAddress(address, &dl, &file)) return;
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    // FreeLibrary's own unload has run the exit step already.
    Module* module = FindModule(reinterpret_cast<HMODULE>(dl), false);
    if (!module || !module->hostLoaded) return;
    module->detaching = true;
    const std::vector<CWinApp*> apps = module->apps;
    for (CWinApp* app : apps)
        if (AppAlive(app)) ExitApp(app);
}

extern "C" VXPLATFORM_API void vxsim_host_module_destroyed(const void* address) {
    using namespace vxsim::detail;
    void* dl = nullptr;
    std::string file;
    if (!ModuleOfAddress(address, &dl, &file)) return;
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    auto gone = std::find_if(g_modules.begin(), g_modules.end(), [&](const Module& m) {
        return m.dl == dl && m.hostLoaded && m.detaching;
    });
    if (gone == g_modules.end()) return;
    void* linkMap = RelayLinkMap(dl);
    g_modules.erase(gone);
    RelayModuleUnloaded(linkMap);
}

namespace vxsim {

std::vector<ModuleInfo> Modules() {
    std::lock_guard<std::recursive_mutex> guard(detail::LoaderLock());
    std::vector<ModuleInfo> list;
    for (const auto& module : detail::g_modules) {
        int attached = 0;
        for (CWinApp* app : module.apps)
            if (detail::AppAlive(app) && app->m_hInstance == detail::HandleOf(module)) ++attached;
        list.push_back({detail::HandleOf(module), module.hostPath, module.refCount, attached});
    }
    return list;
}

void HideExport(std::u16string_view libraryFileName, std::string_view exportName) {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    Profile profile = detail::Terminal().profile;
    std::string entry = ToUtf8(libraryFileName) + "!" + std::string(exportName);
    auto& hidden = profile.hiddenExports;
    if (std::find(hidden.begin(), hidden.end(), entry) != hidden.end()) return;
    hidden.push_back(entry);
    UpdateProfile(profile);  // saved with the image, so the simulator sees it too
}

}  // namespace vxsim
