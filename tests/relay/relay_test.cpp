// What the library does to the platform, read from the relay trace alone: the
// open sequence with its pauses, the message window's class and window, and
// the access of every registry key it opens.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "keys_support.h"

namespace keystest {
namespace {

class RelayTest : public KeysTest {
protected:
    // Starts the terminal with the relay on and loads the delivered library.
    void BootRelayed(bool trayRunning) {
        vxsim::TerminalSetup setup;
        setup.profile.relay = vxsim::RelayMode::Modules;
        setup.profile.trayRunning = trayRunning;
        StartTerminal(setup);
        ASSERT_NE(LoadWrapper(false), nullptr);
    }
};

// Each recorded call as "start+elapsed Function(args) = result"; the message
// pump's polling (GetTickCount, then PeekMessageW until the queue is empty,
// again and again) is one "start+elapsed pump" line.
std::vector<std::string> Sequence() {
    std::vector<std::string> lines;
    DWORD pumpStart = 0, pumpEnd = 0;
    bool pumping = false;
    auto endPump = [&] {
        if (pumping)
            lines.push_back(std::to_string(pumpStart) + "+" + std::to_string(pumpEnd - pumpStart) +
                            " pump");
        pumping = false;
    };
    for (const vxsim::RelayEntry& e : vxsim::Relay()) {
        if (e.function == "GetTickCount" || e.function == "PeekMessageW") {
            if (!pumping) pumpStart = e.start;
            pumping = true;
            pumpEnd = e.start + e.elapsed;
            continue;
        }
        endPump();
        std::string call = vxtest::RelayCall(e);
        call = call.substr(0, call.rfind(" err="));
        lines.push_back(std::to_string(e.start) + "+" + std::to_string(e.elapsed) + " " + call);
    }
    endPump();
    return lines;
}

// The open with the tray program running: the close request, the pump that
// waits for the tray to go, the event's time-outs, the 500 ms pause before
// the engine opens, the message window, the final 200 ms pump.
TEST_F(RelayTest, OpenSequenceCallsAndPausesInOrderWithTheirTimes) {
    BootRelayed(true);
    const std::vector<vxsim::WindowInfo> before = vxsim::Windows();
    ASSERT_EQ(before.size(), 1u);  // the tray's window
    char tray[24];
    std::snprintf(tray, sizeof tray, "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(before[0].hwnd)));
    vxsim::ClearRelay();
    vxsim::ClearJournal();
    ASSERT_EQ(Open(), 1);

    std::vector<std::string> sequence = Sequence();
    // Handles and the program's path are the run's own: the lines that name
    // them are checked by their function alone.
    const std::vector<std::string> expected = {
        "0+0 GetModuleFileNameW",
        // The support check: the engine library's file version, the release.
        "0+0 RegOpenKeyExW(HKLM, \"Quazenport\\Barcode\", 0x0, KEY_READ",
        "0+0 RegQueryValueExW(HKLM\\Quazenport\\Barcode, \"BarcodePath\"",
        "0+0 GetFileVersionInfoSizeW(\"Nand\\QZApp\\QZ_Barcode2D_SE4500.dll\"",
        "0+0 GetFileVersionInfoW(\"Nand\\QZApp\\QZ_Barcode2D_SE4500.dll\"",
        "0+0 VerQueryValueW",
        "0+0 RegCloseKey(HKLM\\Quazenport\\Barcode) = 0",
        "0+0 GetVersionExW",
        "0+0 CreateEventW(NULL, FALSE, FALSE, \"WaitEvent\")",
        "0+100 WaitForSingleObject",
        std::string("100+0 FindWindowW(NULL, \"VX_BarcodeTray\") = ") + tray,
        std::string("100+0 PostMessageW(") + tray + ", WM_CLOSE, 0x0, 0x0) = TRUE",
        "100+0 pump",
        std::string("100+0 TranslateMessage({hwnd=") + tray + " WM_CLOSE",
        std::string("100+0 DispatchMessageW({hwnd=") + tray + " WM_CLOSE",
        "100+1000 pump",
        "1100+100 WaitForSingleObject",
        "1200+0 FindWindowW(NULL, \"VX_BarcodeTray\") = NULL",
        "1200+0 CloseHandle",
        "1200+500 Sleep(500) = void",
        "1700+0 RegOpenKeyExW(HKLM, \"System\\StorageManager\\Profiles\\NAND\\FATFS\", 0x0, "
        "KEY_READ",
        "1700+0 RegQueryValueExW(HKLM\\System\\StorageManager\\Profiles\\NAND\\FATFS, \"Folder\"",
        "1700+0 RegCloseKey(HKLM\\System\\StorageManager\\Profiles\\NAND\\FATFS) = 0",
        "1700+0 LoadIconW",
        "1700+0 GetStockObject(0)",
        "1700+0 RegisterClassW",
        "1700+0 CreateWindowExW(0x0, \"__VX_BARCODE_DLL__\", NULL, 0x0",
        "1700+0 DefWindowProcW",
        "1700+200 pump",
    };
    ASSERT_EQ(sequence.size(), expected.size()) << ::testing::PrintToString(sequence);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sequence[i].compare(0, expected[i].size(), expected[i]), 0)
            << "call " << i << ": " << sequence[i] << "\nexpected: " << expected[i];

    // The engine is called only once the pause has ended, and opens then.
    bool opened = false;
    for (const vxsim::JournalEntry& j : vxsim::Journal()) {
        EXPECT_EQ(j.time, 1700u) << vxsim::FormatJournalEntry(j);
        opened = opened || j.entry == "QZImagerOpen";
    }
    EXPECT_TRUE(opened);
}

// The message window's class and window, every field as the library gave it.
TEST_F(RelayTest, MessageWindowClassAndWindowFields) {
    BootRelayed(false);
    ASSERT_EQ(Open(), 1);
    // The class is registered for the program's instance.
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const vxsim::ClassInfo* cls = nullptr;
    const std::vector<vxsim::ClassInfo> classes = vxsim::Classes();
    for (const vxsim::ClassInfo& c : classes)
        if (c.name == kMsgWndClass) cls = &c;
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->style, UINT(CS_HREDRAW | CS_VREDRAW));
    EXPECT_NE(cls->proc, nullptr);
    EXPECT_EQ(cls->classExtra, 0);
    EXPECT_EQ(cls->windowExtra, 0);
    EXPECT_EQ(cls->instance, instance);
    EXPECT_EQ(cls->icon, LoadIconW(instance, IDI_APPLICATION));
    EXPECT_EQ(cls->cursor, nullptr);
    EXPECT_EQ(cls->background, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(cls->menuName, u"");

    const std::vector<std::string> registered = vxtest::RelayCalls({"RegisterClassW"});
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_NE(registered[0].find("menu=NULL class=\"__VX_BARCODE_DLL__\""), std::string::npos)
        << registered[0];

    const HWND hwnd = MsgWindow();
    for (const vxsim::WindowInfo& w : vxsim::Windows()) {
        if (w.hwnd != hwnd) continue;
        EXPECT_EQ(w.style, 0u);
        EXPECT_EQ(w.exStyle, 0u);
        EXPECT_EQ(w.x, CW_USEDEFAULT);
        EXPECT_EQ(w.y, CW_USEDEFAULT);
        EXPECT_EQ(w.width, CW_USEDEFAULT);
        EXPECT_EQ(w.height, CW_USEDEFAULT);
        EXPECT_EQ(w.parent, nullptr);
        EXPECT_EQ(w.menu, nullptr);
        EXPECT_EQ(w.title, u"");
    }
}

// Every key the library opens, through a load, an open, setting and reading
// the scan keys and a close, with its access: KEY_READ where the registry key
// class reads, KEY_ALL_ACCESS where it creates, 0 for the scan keys' marks.
TEST_F(RelayTest, RegistryAccessOfEveryOpen) {
    BootRelayed(false);
    ASSERT_EQ(Open(), 1);
    SetVX3({1, 0, 1, 0});
    GetVX3();
    ASSERT_EQ(Close(), 1);
    std::set<std::string> opens;
    for (const vxsim::RelayEntry& e : vxsim::Relay()) {
        std::string open;
        if (e.function == "RegOpenKeyExW")
            open = "open " + e.args[0] + " " + e.args[1] + " " + e.args[2] + " " + e.args[3];
        else if (e.function == "RegCreateKeyExW")
            open = "create " + e.args[0] + " " + e.args[1] + " " + e.args[4] + " " + e.args[5];
        else
            continue;
        // One line for all the scan keys' sub-keys ("0xD0" and so on).
        for (size_t at = open.find("\\0x"); at != std::string::npos; at = open.find("\\0x"))
            open.replace(at, 5, "\\<vk>");
        for (size_t at = open.find("\"0x"); at != std::string::npos; at = open.find("\"0x"))
            open.replace(at, 5, "\"<vk>");
        opens.insert(open);
    }
    const std::set<std::string> expected = {
        "open HKLM \"Ident\" 0x0 KEY_READ",
        "open HKLM \"System\\StorageManager\\Profiles\\NAND\\FATFS\" 0x0 KEY_READ",
        "open HKLM \"Quazenport\\Barcode\" 0x0 KEY_READ",
        "create HKLM \"Quazenport\\Barcode\" REG_OPTION_NON_VOLATILE KEY_ALL_ACCESS",
        "open HKLM \"Quazenport\\HotKey\" 0x0 0x0",
        "open HKLM \"Quazenport\\HotKey\\<vk>\" 0x0 0x0",
        "create HKLM \"Quazenport\\HotKey\\<vk>\" REG_OPTION_NON_VOLATILE 0x0",
        "open HKLM\\Quazenport\\HotKey \"<vk>\" 0x0 0x0",
    };
    EXPECT_EQ(opens, expected);
}

}  // namespace
}  // namespace keystest

namespace relaytest {
namespace {

class RelayCallersTest : public vxtest::EmptyTerminalTest {};

UINT g_lastMessage = 0;
LRESULT CALLBACK NestingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The store after the call keeps it a call: a jump would return straight
    // to the platform, which the relay then takes for the caller.
    const LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
    g_lastMessage = msg;
    return result;
}

// The program's calls are recorded only with every caller (under the
// program's file name), each argument decoded by its meaning; a call made
// during another is listed after it and written to the log before it.
TEST_F(RelayCallersTest, ProgramCallsOnlyWithAllDecodedAndNestedInOrder) {
    vxsim::SetRelay(vxsim::RelayMode::Modules);
    Sleep(5);
    EXPECT_TRUE(vxsim::Relay().empty());

    vxsim::SetRelay(vxsim::RelayMode::All);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = NestingProc;
    wc.lpszClassName = u"Nesting";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND hwnd = CreateWindowExW(0, u"Nesting", u"n", 0, CW_USEDEFAULT, 0, 10, 20, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    vxsim::ClearRelay();
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    WaitForSingleObject(event, INFINITE);
    CloseHandle(event);
    RegisterHotKey(hwnd, 7, MOD_ALT | MOD_CONTROL, 0xD0);
    CreateFileW(u"\\Nand\\none.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    MSG msg = {hwnd, WM_USER + 5, 1, 2, 0, {0, 0}};
    DispatchMessageW(&msg);
    EXPECT_EQ(g_lastMessage, UINT(WM_USER + 5));
    MSG none;
    PeekMessageW(&none, nullptr, 0, 0, PM_REMOVE);

    std::vector<std::string> calls;
    for (const vxsim::RelayEntry& e : vxsim::Relay()) {
        EXPECT_EQ(e.module, "demo.exe");
        calls.push_back(std::to_string(e.depth) + " " + vxtest::RelayCall(e));
    }
    char window[24];
    std::snprintf(window, sizeof window, "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    const std::string w = window;
    ASSERT_EQ(calls.size(), 8u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0].compare(0, 38, "0 CreateEventW(NULL, TRUE, TRUE, NULL)"), 0) << calls[0];
    EXPECT_NE(calls[1].find(", INFINITE) = WAIT_OBJECT_0 err="), std::string::npos) << calls[1];
    EXPECT_EQ(calls[3], "0 RegisterHotKey(" + w + ", 7, MOD_ALT|MOD_CONTROL, 0xD0) = TRUE err=0");
    EXPECT_EQ(calls[4],
              "0 CreateFileW(\"\\Nand\\none.txt\", GENERIC_READ, FILE_SHARE_READ|FILE_SHARE_WRITE, "
              "NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL) = 0xFFFFFFFFFFFFFFFF err=3");
    EXPECT_EQ(calls[5],
              "0 DispatchMessageW({hwnd=" + w + " WM_USER+5 wParam=0x1 lParam=0x2}) = 0x0 err=3");
    EXPECT_EQ(calls[6], "1 DefWindowProcW(" + w + ", WM_USER+5, 0x1, 0x2) = 0x0 err=3");
    EXPECT_EQ(calls[7], "0 PeekMessageW(->?, NULL, WM_NULL, WM_NULL, PM_REMOVE) = FALSE err=3");

    // The log has the inner call's line first: it returned first.
    const std::string log = vxtest::ReadHostFile(m_dir.path() + "/logs/relay.log");
    EXPECT_LT(log.find(" DefWindowProcW("), log.find(" DispatchMessageW("));
    // Each line of the log is its kept call's line, byte for byte.
    std::vector<std::string> logged, kept;
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        logged.push_back(log.substr(at, end - at));
    for (const vxsim::RelayEntry& e : vxsim::Relay()) kept.push_back(vxsim::FormatRelayEntry(e));
    std::sort(logged.begin(), logged.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(logged, kept);
}

// A word the call reads and may write through its pointer shows its value
// before and after ("7->7"), in memory and in the log, also on a call that
// has no argument it only writes; a null pointer shows as NULL alone.
TEST_F(RelayCallersTest, WordReadAndWrittenShowsBothValues) {
    vxsim::SetRelay(vxsim::RelayMode::All);
    vxsim::ClearRelay();
    LONG high = 7;
    SetFilePointer(INVALID_HANDLE_VALUE, 5, &high, FILE_BEGIN);
    SetFilePointer(INVALID_HANDLE_VALUE, 5, nullptr, FILE_CURRENT);
    vxsim::SetRelay(vxsim::RelayMode::Off);
    const std::vector<vxsim::RelayEntry> calls = vxsim::Relay();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(vxtest::RelayCall(calls[0]),
              "SetFilePointer(0xFFFFFFFFFFFFFFFF, 5, 7->7, FILE_BEGIN) = 4294967295 err=6");
    EXPECT_EQ(vxtest::RelayCall(calls[1]),
              "SetFilePointer(0xFFFFFFFFFFFFFFFF, 5, NULL, FILE_CURRENT) = 4294967295 err=6");
    const std::string log = vxtest::ReadHostFile(m_dir.path() + "/logs/relay.log");
    EXPECT_NE(log.find(" SetFilePointer(0xFFFFFFFFFFFFFFFF, 5, 7->7, FILE_BEGIN) = "),
              std::string::npos)
        << log;
}

// A relay left on keeps only the latest calls in memory, the oldest going
// first; the log file keeps every one.
TEST_F(RelayCallersTest, MemoryKeepsTheLatestCallsAndTheLogsTheEarlierOnes) {
    vxsim::SetRelay(vxsim::RelayMode::All);
    vxsim::ClearRelay();
    const size_t calls = vxsim::kRelayKept + 10;
    for (size_t i = 0; i < calls; ++i) GetTickCount();
    const std::vector<vxsim::RelayEntry> kept = vxsim::Relay();
    ASSERT_EQ(kept.size(), vxsim::kRelayKept);
    EXPECT_EQ(kept.back().seq - kept.front().seq + 1, vxsim::kRelayKept);
    // The log and the older file its rotation keeps hold the calls before.
    const std::string log = vxtest::ReadHostFile(m_dir.path() + "/logs/relay.log.1") +
                            vxtest::ReadHostFile(m_dir.path() + "/logs/relay.log");
    EXPECT_NE(log.find("#" + std::to_string(kept.front().seq - 10) + " "), std::string::npos);
    vxsim::SetRelay(vxsim::RelayMode::Off);
}

// Memory follows the kept number as the profile changes it: lowered, only
// the latest calls stay; raised again, memory grows from them, past what it
// had held, in the order of the calls.
TEST_F(RelayCallersTest, MemoryFollowsTheKeptNumberAsItChanges) {
    auto keep = [](DWORD kept) {
        vxsim::Profile profile = vxsim::CurrentProfile();
        profile.logKept = kept;
        vxsim::UpdateProfile(profile);
    };
    auto calls = [](size_t n) {
        for (size_t i = 0; i < n; ++i) GetTickCount();
    };
    auto numbers = [] {
        std::vector<uint64_t> seqs;
        for (const vxsim::RelayEntry& e : vxsim::Relay()) seqs.push_back(e.seq);
        return seqs;
    };
    vxsim::SetRelay(vxsim::RelayMode::All);
    vxsim::ClearRelay();
    keep(300);
    calls(300);
    const uint64_t first = numbers().front();
    keep(100);
    calls(1);
    std::vector<uint64_t> seqs = numbers();
    ASSERT_EQ(seqs.size(), 100u);
    EXPECT_EQ(seqs.front(), first + 201);
    keep(1000);
    calls(600);
    seqs = numbers();
    vxsim::SetRelay(vxsim::RelayMode::Off);
    ASSERT_EQ(seqs.size(), 700u);
    for (size_t i = 0; i < seqs.size(); ++i) ASSERT_EQ(seqs[i], first + 201 + i) << i;
    keep(0);
    vxsim::SetRelay(vxsim::RelayMode::All);
    calls(1);
    vxsim::SetRelay(vxsim::RelayMode::Off);
    EXPECT_TRUE(vxsim::Relay().empty());
}

}  // namespace
}  // namespace relaytest
