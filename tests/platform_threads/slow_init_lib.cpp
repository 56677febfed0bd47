// A loadable test library whose construction, under the loader lock, tells
// the test it has begun (through the flag whose address the test puts in
// VXTEST_SLOW_INIT_FLAG), waits a while and then reads the registry.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/windows.h"

namespace {

struct SlowInit {
    SlowInit() {
        if (const char* address = std::getenv("VXTEST_SLOW_INIT_FLAG")) {
            auto* flag = reinterpret_cast<std::atomic<bool>*>(std::strtoull(address, nullptr, 16));
            if (flag) flag->store(true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, 0, &key) == ERROR_SUCCESS)
            RegCloseKey(key);
    }
};

SlowInit g_slowInit;

}  // namespace

extern "C" __attribute__((visibility("default"))) int SlowInitLoaded() { return 1; }
