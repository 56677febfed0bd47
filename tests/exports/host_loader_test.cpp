// The library loaded by the host's loader (dlopen, as .NET's P/Invoke and
// Python's ctypes load it) is the same library as one LoadLibraryW loads:
// its start-up runs once, for its own module, the module is listed, dlclose
// runs the clean-up, and either way of loading may be mixed in one process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vx_test.h"

namespace {

// The listed module of that handle, if any.
std::optional<vxsim::ModuleInfo> FindModule(const std::vector<vxsim::ModuleInfo>& modules,
                                            void* handle) {
    for (const auto& module : modules)
        if (module.module == reinterpret_cast<HMODULE>(handle)) return module;
    return std::nullopt;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<std::string> g_reads;
void OnRead(int32_t symbology, intptr_t lParam) {
    g_reads.push_back(std::to_string(symbology) + " " +
                      vxsim::ToUtf8(reinterpret_cast<const char16_t*>(lParam)));
}

class HostLoaderTest : public vxtest::TerminalTest {
protected:
    void SetUp() override { StartTerminal(vxsim::TerminalSetup()); }
    void* HostOpen() {
        void* handle = ::dlopen(VX_WRAPPER_DIAG_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << ::dlerror();
        return handle;
    }
    template <class F>
    F Symbol(void* handle, const char* name) {
        return reinterpret_cast<F>(::dlsym(handle, name));
    }
    // Open, typed callback, a read of what is in view, close: the journal of
    // the engine calls, without their times.
    std::vector<std::string> Scenario(decltype(&VXBarcodeOpen) open,
                                      decltype(&VXBarcodeSetCallbackWithType) setCallback,
                                      decltype(&VXBarcodeScanStart) scanStart,
                                      decltype(&VXBarcodeClose) close) {
        vxsim::ClearJournal();
        g_reads.clear();
        EXPECT_EQ(open(), 1);
        setCallback(OnRead);
        vxsim::ViewEntry entry;
        entry.symbology = "QR";
        entry.text = u"same either way";
        vxsim::PutInView(entry);
        scanStart();
        vxtest::PumpMessages();
        close();
        EXPECT_EQ(g_reads, std::vector<std::string>{"57 same either way"});
        std::vector<std::string> calls;
        for (const auto& call : vxsim::Journal()) {
            std::string line = call.library + " " + call.entry + " =" + std::to_string(call.result);
            for (uint32_t word : call.words) line += " " + std::to_string(word);
            calls.push_back(line);
        }
        return calls;
    }
};

TEST_F(HostLoaderTest, StartUpOnceForItsOwnModuleAndCleanUpAtDlclose) {
    void* handle = HostOpen();
    ASSERT_NE(handle, nullptr);
    const auto module = FindModule(vxsim::Modules(), handle);
    ASSERT_TRUE(module) << "a library the host loaded is a module of the process";
    EXPECT_EQ(module->attachedApps, 1) << "its application object has it as m_hInstance";
    EXPECT_NE(module->hostPath.find("VX_BarcodeWrapper_diag.dll"), std::string::npos);
    EXPECT_EQ(Count(Console(), "CVX_BarcodeWrapperApp::InitInstance"), 2u)  // entry and exit
        << Console();
    // The platform's own look-ups find it, by name and through its handle.
    EXPECT_EQ(GetModuleHandleW(u"VX_BarcodeWrapper_diag.dll"), reinterpret_cast<HMODULE>(handle));
    EXPECT_NE(GetProcAddressW(reinterpret_cast<HMODULE>(handle), u"VXBarcodeOpen"), nullptr);
    auto open = Symbol<decltype(&VXBarcodeOpen)>(handle, "VXBarcodeOpen");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open(), 1);
    ASSERT_FALSE(vxsim::Windows().empty()) << "the open made the message window";

    // dlclose without a close: the clean-up takes the window down and frees
    // the engine library, and the module leaves the list.
    ASSERT_EQ(::dlclose(handle), 0);
    EXPECT_FALSE(FindModule(vxsim::Modules(), handle));
    EXPECT_TRUE(vxsim::Windows().empty());
    for (const auto& other : vxsim::Modules())
        EXPECT_EQ(other.hostPath.find("QZ_Barcode"), std::string::npos) << other.hostPath;
}

// Both orders: the module is loaded once, started once, and unloaded (its
// clean-up run once) when the last of the two ways lets it go.
TEST_F(HostLoaderTest, MixedWithLoadLibraryWInEitherOrder) {
    for (const bool hostFirst : {true, false}) {
        SCOPED_TRACE(hostFirst ? "dlopen, then LoadLibraryW" : "LoadLibraryW, then dlopen");
        vxsim::ClearConsole();
        void* handle = nullptr;
        HMODULE loaded = nullptr;
        if (hostFirst) {
            handle = HostOpen();
            loaded = LoadLibraryW(u"VX_BarcodeWrapper_diag.dll");
        } else {
            loaded = LoadLibraryW(u"VX_BarcodeWrapper_diag.dll");
            handle = HostOpen();
        }
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded, reinterpret_cast<HMODULE>(handle)) << "one library, one module";
        EXPECT_EQ(Count(Console(), "CVX_BarcodeWrapperApp::InitInstance"), 2u) << Console();
        const auto module = FindModule(vxsim::Modules(), handle);
        ASSERT_TRUE(module);
        EXPECT_EQ(module->attachedApps, 1);
        // The first way to let go leaves it loaded; the second unloads it.
        if (hostFirst) {
            ASSERT_TRUE(FreeLibrary(loaded));
        } else {
            ASSERT_EQ(::dlclose(handle), 0);
        }
        EXPECT_TRUE(FindModule(vxsim::Modules(), handle));
        EXPECT_NE(Symbol<void*>(handle, "VXBarcodeOpen"), nullptr);
        if (hostFirst) {
            ASSERT_EQ(::dlclose(handle), 0);
        } else {
            ASSERT_TRUE(FreeLibrary(loaded));
        }
        EXPECT_FALSE(FindModule(vxsim::Modules(), handle));
        // A load after the unload constructs and starts afresh.
        void* again = HostOpen();
        EXPECT_EQ(Count(Console(), "CVX_BarcodeWrapperApp::InitInstance"), 4u);
        ASSERT_EQ(::dlclose(again), 0);
    }
}

TEST_F(HostLoaderTest, TheSameScenarioGivesTheSameJournalEitherWay) {
    HMODULE loaded = LoadWrapper();
    ASSERT_NE(loaded, nullptr);
    const std::vector<std::string> throughPlatform =
        Scenario(VX_CALL(VXBarcodeOpen), VX_CALL(VXBarcodeSetCallbackWithType),
                 VX_CALL(VXBarcodeScanStart), VX_CALL(VXBarcodeClose));
    UnloadWrapper();

    StartTerminal(vxsim::TerminalSetup());
    void* handle = HostOpen();
    ASSERT_NE(handle, nullptr);
    const std::vector<std::string> throughHost = Scenario(
        Symbol<decltype(&VXBarcodeOpen)>(handle, "VXBarcodeOpen"),
        Symbol<decltype(&VXBarcodeSetCallbackWithType)>(handle, "VXBarcodeSetCallbackWithType"),
        Symbol<decltype(&VXBarcodeScanStart)>(handle, "VXBarcodeScanStart"),
        Symbol<decltype(&VXBarcodeClose)>(handle, "VXBarcodeClose"));
    ASSERT_EQ(::dlclose(handle), 0);
    EXPECT_FALSE(throughPlatform.empty());
    EXPECT_EQ(throughHost, throughPlatform);
}

}  // namespace
