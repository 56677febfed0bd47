// Load, open, callback, scan key, press, the engine's read, release, close,
// unload: many times in one process. Every cycle must deliver its read and
// leave nothing behind; the resident memory at the start and the end is
// printed (run under LeakSanitizer or valgrind for the leak verdict).
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "vx_test.h"

namespace {

struct Read {
    int symbology;
    std::u16string text;
};
std::vector<Read> g_reads;

void VXBARCODE_CALLBACK TypedCallback(int32_t symbology, intptr_t lParam) {
    g_reads.push_back({symbology, reinterpret_cast<const char16_t*>(lParam)});
}

// The process's resident memory in kB (VmRSS), or -1.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Bytes the allocator has handed out and not got back (glibc's count).
size_t HeapInUse() { return mallinfo2().uordblks; }

int Cycles() {
    const char* text = std::getenv("VX_SOAK_CYCLES");
    const int cycles = text != nullptr ? std::atoi(text) : 0;
    return cycles > 0 ? cycles : 200;
}

class SoakTest : public vxtest::TerminalTest {
protected:
    static std::string TerminalDirFile(const std::string& name) {
        return vxsim::TerminalDir() + "/" + name;
    }
    // One whole cycle; false (with a failure recorded) when a step fails.
    bool Cycle(int n) {
        g_reads.clear();
        // The terminal keeps its debug console in memory (the library writes
        // a line there at every load): the device's log, not the process's.
        vxsim::ClearConsole();
        if (LoadWrapper(false) == nullptr) return false;
        EXPECT_EQ(VX_CALL(VXBarcodeOpen)(), 1) << "cycle " << n;
        // The typed callback's export hands the window over and answers -1.
        VX_CALL(VXBarcodeSetCallbackWithType)(TypedCallback);
        VX3_SCANKEY keys = {{1, 0, 0, 0}};
        EXPECT_EQ(VX_CALL(VXBarcodeSetVX3ScanKey)(keys), 1);
        VX3_KEYOPTIONS options = {};
        options.stKeyOption[0] = {932, VX_KEY_OPTION_CODEPAGE};
        EXPECT_EQ(VX_CALL(VXBarcodeSetVX3Keyoptions)(options), 1);

        EXPECT_TRUE(vxsim::PressKey(0xD0)) << "cycle " << n;
        vxtest::PumpMessages();
        DWORD codePage = 0;
        EXPECT_TRUE(vxtest::ReadRegDword(u"VOXA\\QZ_BarcodeAPI", u"CodePage", &codePage));
        EXPECT_EQ(codePage, 932u) << "cycle " << n;
        EXPECT_TRUE(vxsim::ReleaseKey(0xD0)) << "cycle " << n;
        vxtest::PumpMessages();
        EXPECT_TRUE(vxtest::ReadRegDword(u"VOXA\\QZ_BarcodeAPI", u"CodePage", &codePage));
        EXPECT_EQ(codePage, 1252u) << "cycle " << n;

        EXPECT_EQ(VX_CALL(VXBarcodeClose)(), 1) << "cycle " << n;
        UnloadWrapper();

        EXPECT_EQ(g_reads.size(), 1u) << "cycle " << n;
        if (g_reads.size() == 1) {
            EXPECT_EQ(g_reads[0].symbology, VX_SYM_EAN13) << "cycle " << n;
            EXPECT_EQ(g_reads[0].text, u"4006381333931") << "cycle " << n;
        }
        // Nothing outlives the cycle: windows, classes, hot keys, handles,
        // the library and its engine library.
        EXPECT_TRUE(vxsim::Windows().empty()) << "cycle " << n;
        EXPECT_TRUE(vxsim::Classes().empty()) << "cycle " << n;
        EXPECT_TRUE(vxsim::HotKeys().empty()) << "cycle " << n;
        EXPECT_TRUE(vxsim::Handles().empty()) << "cycle " << n;
        EXPECT_TRUE(vxsim::Modules().empty()) << "cycle " << n;
        return !HasFailure();
    }
};

TEST_F(SoakTest, LoadToUnloadCyclesDeliverEveryReadAndLeaveNothingBehind) {
    vxsim::TerminalSetup setup;  // WCE 6.0, a VX5 with an SE4500
    // The engine journal would grow with every call: a log, not the library.
    setup.profile.journal = false;
    StartTerminal(setup);
    ASSERT_TRUE(vxtest::WriteRegDword(u"VOXA\\QZ_BarcodeAPI", u"CodePage", 1252));
    vxsim::ViewEntry barcode;
    barcode.kind = vxsim::ViewEntry::Kind::Symbology;
    barcode.symbology = "EAN13";
    barcode.text = u"4006381333931";
    vxsim::PutInView(barcode);

    const int cycles = Cycles();
    const long before = ResidentKb();
    ASSERT_TRUE(Cycle(0));
    // After the one-time allocations of a first load.
    const long start = ResidentKb();
    const size_t heapStart = HeapInUse();
    for (int n = 1; n < cycles; ++n) {
        if (!Cycle(n)) break;
    }
    const long end = ResidentKb();
    const size_t heapEnd = HeapInUse();
    std::printf(
        "soak: %d cycles; VmRSS %ld kB before the first, %ld kB after it, %ld kB at the "
        "end; heap in use %zu bytes after the first, %zu at the end\n",
        cycles, before, start, end, heapStart, heapEnd);
    RecordProperty("cycles", cycles);
    RecordProperty("vmrss_start_kb", static_cast<int>(start));
    RecordProperty("vmrss_end_kb", static_cast<int>(end));
}

// Press-and-release cycles with the diagnostic twin, the journal and the
// relay on, and small caps: the terminal's memory stays flat (its lists keep
// their latest entries, numbered), and each log stays within twice its cap.
TEST_F(SoakTest, PressCyclesKeepTheTerminalsMemoryAndLogsBounded) {
    constexpr DWORD kKept = 50, kCap = 4096;
    vxsim::TerminalSetup setup;  // WCE 6.0, a VX5 with an SE4500
    setup.profile.relay = vxsim::RelayMode::Modules;
    setup.profile.logKept = kKept;
    setup.profile.logCap = kCap;
    StartTerminal(setup);
    vxsim::ViewEntry barcode;
    barcode.symbology = "EAN13";
    barcode.text = u"4006381333931";
    vxsim::PutInView(barcode);
    ASSERT_NE(LoadWrapper(true), nullptr);
    ASSERT_EQ(VX_CALL(VXBarcodeOpen)(), 1);
    VX_CALL(VXBarcodeSetCallbackWithType)(TypedCallback);
    VX3_SCANKEY keys = {{1, 0, 0, 0}};
    ASSERT_EQ(VX_CALL(VXBarcodeSetVX3ScanKey)(keys), 1);
    uint64_t consoleRead = 0;  // a reader of the console by position

    size_t reads = 0;
    auto cycles = [&](int count) {
        for (int n = 0; n < count; ++n) {
            g_reads.clear();  // the test's own list stays out of the measure
            vxsim::PressKey(0xD0);
            vxtest::PumpMessages();
            vxsim::ReleaseKey(0xD0);
            vxtest::PumpMessages();
            reads += g_reads.size();
        }
    };
    cycles(200);
    const size_t heapStart = HeapInUse();
    cycles(400);
    const size_t heapEnd = HeapInUse();
    EXPECT_EQ(reads, 600u);
    EXPECT_LT(static_cast<long long>(heapEnd) - static_cast<long long>(heapStart), 32 * 1024)
        << "heap in use " << heapStart << " bytes after 200 cycles, " << heapEnd << " after 600";

    const std::vector<vxsim::JournalEntry> journal = vxsim::Journal();
    ASSERT_EQ(journal.size(), kKept);
    EXPECT_GE(journal.back().seq, 1200u);  // a ScanStart and a ScanStop a cycle at least
    EXPECT_EQ(journal.front().seq + kKept - 1, journal.back().seq);
    EXPECT_EQ(vxsim::Relay().size(), kKept);
    const std::u16string console = vxsim::ConsoleText();
    const size_t lines = std::count(console.begin(), console.end(), u'\n');
    EXPECT_GE(lines, kKept);
    EXPECT_LE(lines, kKept + kKept / 4);
    // A reader from the start gets what memory still holds, then only what is new.
    EXPECT_EQ(vxsim::ConsoleTextFrom(&consoleRead), console);
    OutputDebugStringW(u"after the cycles\r\n");
    EXPECT_EQ(vxsim::ConsoleTextFrom(&consoleRead), u"after the cycles\r\n");

    for (const char* log : {"console.log", "journal.log", "relay.log", "reads.log"}) {
        const std::string path = TerminalDirFile(std::string("logs/") + log);
        const size_t current = vxtest::ReadHostFile(path).size();
        const size_t older = vxtest::ReadHostFile(path + ".1").size();
        EXPECT_LE(current, kCap + 512) << log;
        EXPECT_GT(older, 0u) << log << " never moved aside";
        EXPECT_LE(older, kCap + 512) << log;
    }
    EXPECT_EQ(VX_CALL(VXBarcodeClose)(), 1);
}

}  // namespace
