// The platform's lock order: ending the process while a library is being
// constructed (under the loader lock) and reaches the registry, and
// signalling the platform's "WaitEvent" while the process ends.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "../platform_windows/windows_fixture.h"
#include "threads_support.h"

namespace vxwin {
namespace {

using namespace std::chrono_literals;
using vxthreads::RunWithin;

using LockOrderTest = PlatformTest;

TEST_F(LockOrderTest, EndProcessWhileALibraryConstructsAndReadsTheRegistry) {
    std::atomic<bool> constructing{false};
    char address[32];
    std::snprintf(address, sizeof address, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&constructing)));
    setenv("VXTEST_SLOW_INIT_FLAG", address, 1);
    RunWithin(20s, "EndProcess during a library's construction", [&] {
        HMODULE module = nullptr;
        std::thread loader([&] { module = LoadLibraryW(u"vxtest_slow_init.dll"); });
        while (!constructing.load()) std::this_thread::sleep_for(1ms);
        vxsim::EndProcess();  // the construction still sleeps, holding the loader lock
        loader.join();
        EXPECT_NE(module, nullptr);
    });
    unsetenv("VXTEST_SLOW_INIT_FLAG");
    // The end of the process waited for the load, then freed the library.
    EXPECT_TRUE(vxsim::Modules().empty());
}

// The window for a hang is narrow here; under ThreadSanitizer the two orders
// are reported whenever both paths run, hang or not.
TEST_F(LockOrderTest, SignalWaitEventWhileTheProcessEnds) {
    RunWithin(20s, "SignalWaitEvent against EndProcess", [] {
        std::thread signaller([] {
            for (int i = 0; i < 200; ++i) vxsim::SignalWaitEvent();
        });
        for (int i = 0; i < 200; ++i) vxsim::EndProcess();
        signaller.join();
    });
}

}  // namespace
}  // namespace vxwin
