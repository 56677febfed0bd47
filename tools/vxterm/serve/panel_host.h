// The panel's hold on the image: a thread of its own that starts the image,
// loads the library through the platform's loader, runs its message loop
// and carries out the page's actions one at a time, as an application on
// the terminal would. The image is held only while a page is connected (and
// given up a few seconds after the last one left) or while an action asked.
//
// Thread-safety: Act, Picture and the destructor may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vxterm {
class Session;
}

namespace vxterm::panel {

class Feed;
class Watcher;

struct Reply {
    int status = 200;  // 200 done, 400 a bad request, 409 not possible now, 503 busy
    std::string message;
    // {"ok":true,"message":...} or {"error":...}
    std::string Json() const;
};

// An action of the page: "load", "unload", "open", "close", "scankeys",
// "symbology", "symbologies", "press", "release", "picture", "label", "clear".
struct Action {
    std::string name;
    std::map<std::string, std::string> params;
    std::string body;  // a picture's bytes ("picture")
};

class Host {
public:
    // Pictures put in view are kept in pictureDir.
    Host(std::string dir, std::string pictureDir, Feed& feed, Watcher& watcher);
    ~Host();  // gives the image up
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Carries out the action on the host thread and answers its reply;
    // 503 when the thread did not get to it within `wait`.
    Reply Act(const Action& action, std::chrono::milliseconds wait = std::chrono::seconds(15));
    // The host path of picture n of the view, "" when there is none.
    std::string Picture(int n) const;

    // A page left this long ago (and none is connected) gives the image up.
    static constexpr std::chrono::milliseconds kGrace{5000};

private:
    struct ViewItem {
        int n;
        std::string label, path;
    };
    void Loop();
    Reply Run(const Action& action);
    bool Acquire(bool diagnostic, std::string* error);
    void Release();
    void Pump();
    void PublishState();
    Reply PutPicture(const std::string& path, const std::string& label);

    const std::string m_dir, m_pictureDir;
    Feed& m_feed;
    Watcher& m_watcher;

    // Owned by the host thread.
    std::unique_ptr<Session> m_session;
    bool m_open = false, m_diagnostic = true, m_autoHost = true, m_hadPage = false;
    std::chrono::steady_clock::time_point m_lastPage;
    std::set<unsigned> m_pressed;
    std::map<int, std::string> m_symbologies;  // id -> "on", "off", "unsupported"
    std::string m_terminalJson = "null", m_message;

    mutable std::mutex m_viewMutex;
    std::vector<ViewItem> m_view;
    int m_nextPicture = 1;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace vxterm::panel
