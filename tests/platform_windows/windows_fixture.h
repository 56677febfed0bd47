// A fresh terminal image per test for the window, loader and clock suites, and
// a window procedure that records what it is given.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/control.h"
#include "platform/windows.h"
#include "vx_test.h"

namespace vxwin {

inline vxsim::Profile VirtualProfile() {
    vxsim::Profile profile;
    profile.clock = vxsim::ClockMode::Virtual;
    return profile;
}

class Recorder;

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { vxsim::StopTerminal(); }

    // Starts a fresh image with the profile (a running one is stopped first).
    void Start(const vxsim::Profile& profile) {
        m_dir = std::make_unique<vxtest::TempDir>("vxwin");
        std::string error;
        ASSERT_TRUE(vxsim::CreateTerminal(m_dir->path(), profile, &error)) << error;
        ASSERT_TRUE(vxsim::StartTerminal(m_dir->path(), &error)) << error;
    }

    std::unique_ptr<vxtest::TempDir> m_dir;
};

// One message as a window procedure received it.
struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Received& o) const {
        return hwnd == o.hwnd && message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Received& r) {
    return out << "{hwnd " << r.hwnd << ", msg 0x" << std::hex << r.message << ", w 0x" << r.wParam
               << ", l 0x" << r.lParam << std::dec << "}";
}

// What the recording procedures received, across threads; WM_CREATE and
// WM_DESTROY are left out so that tables show the traffic under test.
class Recorder {
public:
    static Recorder& Get() {
        static Recorder recorder;
        return recorder;
    }
    void Add(const Received& r) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_received.push_back(r);
    }
    std::vector<Received> Take() {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<Received> all;
        all.swap(m_received);
        return all;
    }

private:
    std::mutex m_mutex;
    std::vector<Received> m_received;
};

inline void PlatformTest::SetUp() {
    Recorder::Get().Take();
    Start(VirtualProfile());
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_CREATE && msg != WM_DESTROY) Recorder::Get().Add({hwnd, msg, wParam, lParam});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline HINSTANCE TestInstance() { return GetModuleHandleW(nullptr); }

// Registers a class of the recording procedure (once per name) and creates a
// top-level window of it on the calling thread.
inline HWND MakeWindow(const char16_t* title, const char16_t* className = u"RecordingWindow",
                       WNDPROC proc = RecordingProc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = TestInstance();
    wc.lpszClassName = className;
    RegisterClassW(&wc);  // a second window of the class finds it registered
    return CreateWindowExW(0, className, title, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, TestInstance(), nullptr);
}

// Takes and dispatches every message of the calling thread; answers what was
// taken off the queue, in order.
inline std::vector<Received> Pump() {
    std::vector<Received> taken;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        taken.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam});
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return taken;
}

}  // namespace vxwin
