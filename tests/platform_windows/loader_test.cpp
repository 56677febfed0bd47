// The loader: device paths and bare names, reference counts, hidden exports,
// faults, and the attach and exit steps of an application object.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "windows_fixture.h"

namespace vxwin {
namespace {

// Loads, queries and frees small test libraries through the platform's loader and checks what they
// report at each step of their life. A library calls back through a function address that the
// fixture passes in an environment variable, and each call adds an entry to one static list, so a
// test can compare the whole sequence. The fixture must set the variable and empty the list before
// a test loads anything. The simulator's module list, the process's memory map and marker files
// give evidence that does not depend on those callbacks.
constexpr char16_t kTestApp[] = u"vxtest_app.dll";

// The list lives in this program, not in the library, so its entries outlast the unloading they
// describe.
std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

// Writes entries such as "init#1". The library knows this function only by address, so the
// compiler cannot check the call: a changed signature here needs the same change in the test
// library.
void Observe(const char* event, int constructions) {
    Events().push_back(std::string(event) + "#" + std::to_string(constructions));
}

class LoaderTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        char address[32];
        // The address goes out as bare hexadecimal, at most 16 digits for 64 bits, which fits the
        // buffer with its terminator.
        std::snprintf(address, sizeof address, "%llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&Observe)));
        setenv("VXTEST_APP_OBSERVER", address, 1);
        // A failure request left in the environment would make every later load fail, so it is
        // cleared both before and after a test.
        unsetenv("VXTEST_APP_FAIL_INIT");
        Events().clear();
    }
    void TearDown() override {
        // The base goes first, so the observer's address is still in the environment while the
        // terminal is taken down.
        PlatformTest::TearDown();
        unsetenv("VXTEST_APP_OBSERVER");
        unsetenv("VXTEST_APP_FAIL_INIT");
    }

    // Copies the built test library to a device path of the image.
    static void CopyTestApp(const std::u16string& devicePath) {
        // Existing folders and an existing copy are both accepted, so a test may copy to the same
        // path again.
        std::filesystem::path to = vxsim::HostPath(devicePath);
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(vxsim::PlatformLibraryDir() + "/vxtest_app.dll", to,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // An export as its own type (through void(*)(), the cast every
    // function pointer type allows).
    template <class F>
    static F Export(HMODULE module, const char16_t* name) {
        // F is not checked against the real export, so the caller must name the exact signature. A
        // null address stays null through both casts, and callers test for it.
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddressW(module, name)));
    }

    // Answers -1 when the export cannot be found, which no real count can be mistaken for.
    static int Constructions(HMODULE module) {
        auto count = Export<int (*)()>(module, u"TestAppConstructions");
        return count ? count() : -1;
    }

    // Whether the process has a file of that name mapped.
    static bool Mapped(const std::string& fileName) {
        // A line of the map ends with the file's path, so the slash in front and the newline
        // behind make the whole last component match: "/my_vxtest_app.dll" does not count as
        // "vxtest_app.dll".
        std::string maps = vxtest::ReadHostFile("/proc/self/maps");
        return maps.find("/" + fileName + "\n") != std::string::npos;
    }

    // Answers 0 for a module that is not in the list, so an unloaded module reads as having no
    // references.
    static int RefCount(HMODULE module) {
        for (const auto& m : vxsim::Modules())
            if (m.module == module) return m.refCount;
        return 0;
    }
};

TEST_F(LoaderTest, AttachAndExitStepsRunInOrderAroundTheLibrarysLife) {
    HMODULE module = LoadLibraryW(kTestApp);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"construct#1", "init#1"}));
    auto instance = Export<HINSTANCE (*)()>(module, u"TestAppInstance");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance(), module);  // the loader tells the object its module
    EXPECT_EQ(GetModuleHandleW(kTestApp), module);

    // This was the only reference, so exit and destruction both happen before the call returns.
    // The function pointer in instance points into unloaded code from here on.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(Events(), (std::vector<std::string>{"construct#1", "init#1", "exit#1", "destroy#1"}));
    EXPECT_TRUE(vxsim::Modules().empty());
    EXPECT_EQ(GetModuleHandleW(kTestApp), nullptr);
}

// A freed library really unloads: its static state starts afresh.
TEST_F(LoaderTest, ReloadConstructsAfresh) {
    // The second round is the real check: a library that had stayed in memory would keep its
    // static counter or skip its construction, and the list would not show construct#1 again.
    for (int round = 0; round < 2; ++round) {
        HMODULE module = LoadLibraryW(kTestApp);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(Constructions(module), 1) << "round " << round;
        EXPECT_TRUE(Mapped("vxtest_app.dll"));
        ASSERT_TRUE(FreeLibrary(module));
        EXPECT_FALSE(Mapped("vxtest_app.dll")) << "still in memory after the last FreeLibrary";
    }
    EXPECT_EQ(Events(), (std::vector<std::string>{"construct#1", "init#1", "exit#1", "destroy#1",
                                                  "construct#1", "init#1", "exit#1", "destroy#1"}));
}

TEST_F(LoaderTest, ReferenceCountsDelayTheExitStepToTheLastFree) {
    HMODULE first = LoadLibraryW(kTestApp);
    HMODULE second = LoadLibraryW(u"VXTEST_APP");  // same module: case and ".dll" do not matter
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(RefCount(first), 2);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(RefCount(first), 1);
    // The second load only raised the count: there is no second construct or init entry, and the
    // first free brought no exit.
    EXPECT_EQ(Events(), (std::vector<std::string>{"construct#1", "init#1"}));
    EXPECT_TRUE(FreeLibrary(first));
    // The four entries are construct, init, exit and destroy.
    EXPECT_EQ(Events().size(), 4u);

    SetLastError(0xdeadbeef);
    // The handle's value is unchanged but names no loaded module now, so one free too many is an
    // error and not a count below zero.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(LoaderTest, DevicePathLoadsThatFile) {
    CopyTestApp(u"\\Nand\\QZApp\\TestApp.dll");
    // Separators, "." and case as a program may write them.
    HMODULE module = LoadLibraryW(u"Nand//qzapp\\.\\TESTAPP.DLL");
    ASSERT_NE(module, nullptr);
    auto modules = vxsim::Modules();
    ASSERT_EQ(modules.size(), 1u);
    // Both sides are in canonical form, so a link in the temporary folder's path cannot make equal
    // files look different.
    EXPECT_EQ(modules[0].hostPath,
              std::filesystem::canonical(vxsim::HostPath(u"\\Nand\\QZApp\\TestApp.dll")).string());
    EXPECT_EQ(GetModuleHandleW(u"\\Nand\\QZApp\\TestApp.dll"), module);
    EXPECT_EQ(GetModuleHandleW(u"testapp.dll"), module);
    EXPECT_TRUE(FreeLibrary(module));
}

// Bare names are searched where the device's loader looks: the folder of
// the program that was started, then \Windows (where "@platform", the
// build's folder, shows), then the image's extra loader folders.
TEST_F(LoaderTest, BareNamesAreSearchedInTheDevicesOrder) {
    // Starts from the current profile, so only the loader folders change and the other settings
    // stay as they were.
    vxsim::Profile profile = vxsim::CurrentProfile();
    profile.loaderFolders = {u"\\Extra", u"@platform"};
    vxsim::UpdateProfile(profile);
    auto loadedFrom = [] {
        HMODULE module = LoadLibraryW(kTestApp);
        if (!module) return std::string("nothing");
        // Index 0 is right only while nothing else is loaded. The free matters as well: a module
        // still loaded would answer the next request for the bare name without a new search.
        std::string host = vxsim::Modules()[0].hostPath;
        FreeLibrary(module);
        return host;
    };
    auto copy = [](const std::u16string& devicePath) {
        CopyTestApp(devicePath);
        return std::filesystem::canonical(vxsim::HostPath(devicePath)).string();
    };
    const std::string platform =
        std::filesystem::canonical(vxsim::PlatformLibraryDir() + "/vxtest_app.dll").string();
    // The copies are added from the last place searched to the first, and the older ones stay.
    // Each new result therefore shows that its folder comes before those already filled: the
    // build's folder beats \Extra, then \Windows beats both, then the program's folder beats all
    // three.
    const std::string extra = copy(u"\\Extra\\vxtest_app.dll");
    EXPECT_EQ(platform, loadedFrom());
    const std::string windows = copy(u"\\Windows\\vxtest_app.dll");
    EXPECT_EQ(windows, loadedFrom());
    const std::string program = copy(u"\\Program Files\\Demo\\vxtest_app.dll");
    EXPECT_EQ(program, loadedFrom());

    // With both copies gone and the build's folder out of view, \Extra is the one place left that
    // can answer.
    std::filesystem::remove(program);
    std::filesystem::remove(windows);
    profile.loaderFolders = {u"\\Extra"};  // no view of the build's folder
    vxsim::UpdateProfile(profile);
    EXPECT_EQ(extra, loadedFrom());
}

TEST_F(LoaderTest, MissingOrUnloadableFilesFail) {
    std::filesystem::create_directories(vxsim::HostPath(u"\\Windows"));
    // This file exists but cannot be loaded, which separates the bad-format error from the
    // not-found error of the rows without a file.
    ASSERT_TRUE(vxtest::WriteHostFile(vxsim::HostPath(u"\\Windows\\text.dll"), "not a library"));
    struct Case {
        const char16_t* name;
        DWORD error;
    } cases[] = {
        {u"missing.dll", ERROR_MOD_NOT_FOUND},
        {u"\\Nand\\missing.dll", ERROR_MOD_NOT_FOUND},
        {u"\\NoFolder\\vxtest_app.dll", ERROR_MOD_NOT_FOUND},
        {u"\\Windows", ERROR_MOD_NOT_FOUND},  // a folder is no library
        {u"", ERROR_INVALID_PARAMETER},
        {u"\\Windows\\text.dll", ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        // The marker value shows that the call itself set the error: one left by the row before
        // cannot pass for it.
        SetLastError(0xdeadbeef);
        EXPECT_EQ(LoadLibraryW(c.name), nullptr) << vxsim::ToUtf8(c.name);
        EXPECT_EQ(GetLastError(), c.error) << vxsim::ToUtf8(c.name);
    }
    EXPECT_TRUE(vxsim::Modules().empty());
}

TEST_F(LoaderTest, ArmedFaultFailsTheNextLoadOnly) {
    // The fault is used up by the one load that fails. The empty event list shows that it struck
    // before the library's constructors ran.
    vxsim::FailNext(vxsim::Fault::LoadLibrary, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(LoadLibraryW(kTestApp), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_TRUE(Events().empty());  // nothing was loaded
    HMODULE module = LoadLibraryW(kTestApp);
    EXPECT_NE(module, nullptr);
    FreeLibrary(module);
}

TEST_F(LoaderTest, ExportsAreTheModulesOwnAndHiddenOnesAnswerNull) {
    HMODULE module = LoadLibraryW(kTestApp);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddressW(module, u"TestAppConstructions"), nullptr);

    // The MAKEINTRESOURCEW row passes the number 1 in place of a pointer, so the lookup has to
    // recognise an ordinal before it reads the name as text.
    struct Case {
        HMODULE module;
        const char16_t* name;
        DWORD error;
    } cases[] = {
        {module, u"NoSuchExport", ERROR_PROC_NOT_FOUND},
        {module, u"LoadLibraryW", ERROR_PROC_NOT_FOUND},  // the platform's, not the library's
        {module, u"testappconstructions", ERROR_PROC_NOT_FOUND},  // names are case-sensitive
        {module, MAKEINTRESOURCEW(1), ERROR_PROC_NOT_FOUND},
        {reinterpret_cast<HMODULE>(uintptr_t{0x1234}), u"TestAppConstructions",
         ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SetLastError(0xdeadbeef);
        EXPECT_EQ(GetProcAddressW(c.module, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }

    // Hiding takes effect on a module that is already loaded, finds it whatever the case of the
    // file name, and leaves its other exports visible.
    vxsim::HideExport(u"VXTEST_APP.DLL", "TestAppConstructions");
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetProcAddressW(module, u"TestAppConstructions"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_NE(GetProcAddressW(module, u"TestAppInstance"), nullptr);
    FreeLibrary(module);
}

TEST_F(LoaderTest, ProfileHidesExportsOfTheNamedFileOnly) {
    vxsim::Profile profile = VirtualProfile();
    // The second entry names an export this library does have, but under another file, so it must
    // not hide it here.
    profile.hiddenExports = {"vxtest_app.dll!TestAppInstance", "other.dll!TestAppConstructions"};
    Start(profile);
    HMODULE module = LoadLibraryW(kTestApp);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddressW(module, u"TestAppInstance"), nullptr);
    EXPECT_NE(GetProcAddressW(module, u"TestAppConstructions"), nullptr);
    FreeLibrary(module);
}

TEST_F(LoaderTest, FailedInitInstanceFailsTheLoadAndUnloads) {
    setenv("VXTEST_APP_FAIL_INIT", "1", 1);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(LoadLibraryW(kTestApp), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    // A failed init still gets its exit step and destructor before the load returns null, so the
    // caller has nothing to free.
    EXPECT_EQ(Events(), (std::vector<std::string>{"construct#1", "init#1", "exit#1", "destroy#1"}));
    EXPECT_TRUE(vxsim::Modules().empty());
}

TEST_F(LoaderTest, EndProcessRunsTheExitStepWhateverTheCount) {
    ASSERT_NE(LoadLibraryW(kTestApp), nullptr);
    ASSERT_NE(LoadLibraryW(kTestApp), nullptr);
    // The count stands at 2 here, yet the exit step runs once and the module goes, without
    // matching FreeLibrary calls.
    vxsim::EndProcess();
    EXPECT_EQ(Events(), (std::vector<std::string>{"construct#1", "init#1", "exit#1", "destroy#1"}));
    EXPECT_TRUE(vxsim::Modules().empty());
}

TEST_F(LoaderTest, ExecutableModuleIsNotALibrary) {
    HMODULE exe = GetModuleHandleW(nullptr);
    EXPECT_NE(exe, nullptr);
    EXPECT_EQ(exe, GetModuleHandleW(nullptr));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetModuleHandleW(u"missing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// A library renamed over the path being loaded, now a plain file of the image
// and now a link to a library outside it, is only ever loaded from the image:
// the loader loads the file its walk opened, not what the path names later.
TEST_F(LoaderTest, ALibrarySwappedForALinkDuringLoadsIsNeverLoadedFromOutside) {
    namespace fs = std::filesystem;
    vxtest::TempDir marks("vxswap");
    const std::string insideMark = marks.path() + "/inside";
    const std::string outsideMark = marks.path() + "/outside";
    setenv("VXTEST_SWAP_INSIDE", insideMark.c_str(), 1);
    setenv("VXTEST_SWAP_OUTSIDE", outsideMark.c_str(), 1);
    const std::string outside = vxsim::PlatformLibraryDir() + "/vxtest_swap_outside.dll";
    // The swapper makes hard links to this file, and a hard link cannot cross file systems.
    const std::string plain = m_dir->path() + "/inside.dll";  // on root/'s file system
    fs::copy_file(vxsim::PlatformLibraryDir() + "/vxtest_swap_inside.dll", plain);
    const std::string nand = vxsim::RootDir() + "/Nand";
    fs::create_directories(nand);
    const std::string target = nand + "/lib.dll";
    const std::string staged = nand + "/staged";
    fs::copy_file(plain, target);

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (bool link = false; !done; link = !link) {
            // link and symlink both fail when the name is taken, so the staged name is freed
            // before each turn.
            unlink(staged.c_str());
            const int made = link ? symlink(outside.c_str(), staged.c_str())
                                  : ::link(plain.c_str(), staged.c_str());
            // rename replaces the target in one step, so the path always names either the plain
            // file or the link and is never absent during a load.
            if (made == 0) rename(staged.c_str(), target.c_str());
        }
    });
    constexpr int kLoads = 2000;
    int loaded = 0;
    for (int i = 0; i < kLoads; ++i) {
        // A load may fail while the path is a link to the outside, so failures are not errors
        // here. The counts below make sure that some loads did succeed.
        if (HMODULE module = LoadLibraryW(u"\\Nand\\lib.dll")) {
            ++loaded;
            FreeLibrary(module);
        }
    }
    // The thread uses strings and a flag of this function by reference, so it must end before they
    // go out of scope.
    done = true;
    swapper.join();
    unsetenv("VXTEST_SWAP_INSIDE");
    unsetenv("VXTEST_SWAP_OUTSIDE");

    // The mark's length serves as the number of loads, each load adding one byte.
    const size_t outsideLoads = vxtest::ReadHostFile(outsideMark).size();
    EXPECT_EQ(0u, outsideLoads) << "the library outside the image was loaded " << outsideLoads
                                << " times in " << kLoads << " loads";
    EXPECT_GT(loaded, 0);
    // Without this, a run in which neither library ever loaded would also find no outside load and
    // pass.
    EXPECT_GT(vxtest::ReadHostFile(insideMark).size(), 0u) << "the image's library never loaded";
    EXPECT_TRUE(vxsim::Modules().empty());
}

}  // namespace
}  // namespace vxwin
