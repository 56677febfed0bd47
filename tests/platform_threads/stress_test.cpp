// Eight threads use the platform at once, each a different service: the
// registry, files, messages posted and sent between threads, hot keys, the
// loader, events, the debug console and message boxes, and the clock; a
// ninth is a client of the control channel, which the platform's own thread
// serves meanwhile. Built
// with ThreadSanitizer this is the platform's race and lock-order check;
// here every thread also checks that its own work came out whole.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../platform_windows/windows_fixture.h"
#include "platform/afx.h"
#include "platform/channel.h"
#include "threads_support.h"

namespace vxwin {
namespace {

using namespace std::chrono_literals;
using vxthreads::Latch;
using vxthreads::RunWithin;

// Every thread does at least its own number of rounds, and goes on while any
// other is short of its number (so that all of them overlap), up to ten times
// its number. Services that write the host's disk get fewer.
constexpr int kRounds = 300;
constexpr int kDiskRounds = 60;
constexpr UINT kCount = WM_USER + 7;
constexpr UINT kSharedKey = 0x74;  // F5: the hot-key thread's, pressed by the events thread

std::atomic<int> g_counted{0};

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kCount) return ++g_counted;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::u16string Numbered(const char16_t* prefix, int n) {
    return prefix + vxsim::ToUtf16(std::to_string(n));
}

void Registry(int round) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Stress", 0, nullptr, 0, 0, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    DWORD value = static_cast<DWORD>(round);
    std::u16string name = Numbered(u"v", round % 5);
    EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value),
              ERROR_SUCCESS);
    DWORD read = 0, type = 0, size = sizeof read;
    EXPECT_EQ(
        RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(read, value);
    if (round % 7 == 0) RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

void Files(int round) {
    std::u16string path = Numbered(u"\\Temp\\stress", round % 3) + u".txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string text = "round " + std::to_string(round);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[32] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), text);
    CloseHandle(file);
    EXPECT_TRUE(CopyFileW(path.c_str(), u"\\Temp\\copy.txt", FALSE));
    if (round % 4 == 0) DeleteFileW(path.c_str());
}

void HotKeys(HWND window, int round) {
    const UINT vk = 0x70 + static_cast<UINT>(round % 4);  // F1..F4
    const int id = 1 + round % 100;                       // the shared key's is 1000
    ASSERT_TRUE(RegisterHotKey(window, id, MOD_KEYUP, vk));
    EXPECT_TRUE(vxsim::PressKey(vk));
    EXPECT_TRUE(vxsim::ReleaseKey(vk));
    int seen = 0;
    MSG msg;
    // Both are queued already; an empty peek would yield (1 ms of real time
    // while the other threads run).
    while (seen < 2 && PeekMessageW(&msg, window, WM_HOTKEY, WM_HOTKEY, PM_REMOVE))
        if (msg.wParam == static_cast<WPARAM>(id)) ++seen;  // not the shared key's
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(UnregisterHotKey(window, id));
}

void Loader(int round) {
    HMODULE module = LoadLibraryW(u"vxtest_app.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddressW(module, u"TestAppConstructions"), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"vxtest_app"), module);
    WCHAR name[MAX_PATH];
    EXPECT_GT(GetModuleFileNameW(module, name, MAX_PATH), 0u);
    vxsim::Modules();
    EXPECT_TRUE(FreeLibrary(module));
}

void Events(int round) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"StressEvent");
    ASSERT_NE(event, nullptr);
    SetEvent(event);
    WaitForSingleObject(event, 2);  // another thread may have taken the signal
    vxsim::SignalWaitEvent();
    HANDLE waitEvent = CreateEventW(nullptr, FALSE, FALSE, u"WaitEvent");
    WaitForSingleObject(waitEvent, 1);
    CloseHandle(waitEvent);
    CloseHandle(event);
    vxsim::PressKey(kSharedKey);  // into the hot-key thread's queue
}

void Console(int round) {
    NKDbgPrintfW(u"stress %d\r\n", round);
    OutputDebugStringW(u"stress line\r\n");
    if (round % 10 == 0) MessageBoxW(nullptr, u"stress", u"Stress", MB_OK);
    vxsim::ConsoleText();
    vxsim::MessageBoxes();
    // What the other threads hold, read while they change it.
    vxsim::Windows();
    vxsim::HotKeys();
    vxsim::Handles();
    vxsim::Modules();
    if (round % 10 == 0) {
        DWORD before = GetTickCount();
        Sleep(1);
        EXPECT_GE(GetTickCount() - before, 1u);
    }
}

// A connection per round: requests that reach the keyboard, the view and the
// hot-key list, and a malformed one, each answered on its own line.
void ChannelClient(int round) {
    const std::string path = vxsim::ChannelSocketPath(vxsim::TerminalDir());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    const std::string requests =
        "keys\nshow QR stress " + std::to_string(round) + "\nclear\npress 0x74\nbogus\nidle 0\n";
    ASSERT_EQ(send(fd, requests.data(), requests.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(requests.size()));
    std::string replies;
    char buffer[512];
    ssize_t n;
    while (std::count(replies.begin(), replies.end(), '\n') < 6 &&
           (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        replies.append(buffer, static_cast<size_t>(n));
    close(fd);
    EXPECT_EQ(std::count(replies.begin(), replies.end(), '\n'), 6) << replies;
    // The shared key is registered once the hot-key thread has begun.
    EXPECT_NE(replies.find("\nok\nok\nok "), std::string::npos) << replies;
    EXPECT_NE(replies.find("\nerror unknown request\nok "), std::string::npos) << replies;
}

using StressTest = PlatformTest;

TEST_F(StressTest, EightThreadsUseEveryServiceAtOnce) {
    RunWithin(60s, "the eight-thread stress", [] {
        CreateDirectoryW(u"\\Temp", nullptr);
        HWND counter = nullptr;
        DWORD ownerId = 0;
        Latch ownerReady;
        Latch start;
        std::vector<std::thread> threads;
        // The window owner answers posted and sent messages until WM_QUIT.
        threads.emplace_back([&] {
            counter = MakeWindow(u"Counter", u"CountingClass", CountingProc);
            ownerId = GetCurrentThreadId();
            ownerReady.Open();
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        });
        ownerReady.Wait();
        std::atomic<int> short_of_rounds{0};
        auto worker = [&](std::function<void(int)> round, int rounds = kRounds) {
            ++short_of_rounds;
            threads.emplace_back([&start, &short_of_rounds, round, rounds] {
                start.Wait();
                for (int i = 0; i < 10 * rounds; ++i) {
                    if (i == rounds) --short_of_rounds;
                    if (i >= rounds && short_of_rounds.load() == 0) break;
                    round(i);
                }
            });
        };
        worker(Registry, kDiskRounds);
        worker(Files, kDiskRounds);
        std::atomic<int> sends{0};
        worker([&](int) {
            ++sends;
            PostMessageW(counter, kCount, 0, 0);
            EXPECT_GT(SendMessageW(counter, kCount, 0, 0), 0);
        });
        worker([](int round) {
            static thread_local HWND own = [] {
                HWND window = MakeWindow(u"Keys", u"KeysClass", DefWindowProcW);
                RegisterHotKey(window, 1000, 0, kSharedKey);
                return window;
            }();
            HotKeys(own, round);
        });
        worker(Loader, kDiskRounds);
        worker(Events);
        worker(Console);
        worker(ChannelClient, kDiskRounds);
        start.Open();
        for (size_t i = 1; i < threads.size(); ++i) threads[i].join();
        PostThreadMessageW(ownerId, WM_QUIT, 0, 0);
        threads[0].join();
        EXPECT_EQ(g_counted.load(), 2 * sends.load());  // every post and send answered
    });
    EXPECT_EQ(vxsim::HotKeys().size(), 1u);  // the shared key
    EXPECT_TRUE(vxsim::Modules().empty());
}

}  // namespace
}  // namespace vxwin
