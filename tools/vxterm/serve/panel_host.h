// The panel's hold on the image. While no program runs on it, a thread of
// the panel's own starts the image, loads the library through the platform's
// loader, runs its message loop and carries out the page's actions one at a
// time, as an application on the terminal would; it holds the image while a
// page is connected (or an action came) and gives it up `idle` after that, or
// at once when a program starts on the image (OfferImage). While a program
// runs, the panel is a client of that program's control channel.
//
// Thread-safety: Act, Picture and the destructor may be called from any thread.
#pragma once

#include <atomic>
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

#include "log_follower.h"
#include "panel_recorder.h"

namespace vxterm {
class ChannelClient;
class Session;
}  // namespace vxterm

namespace vxterm::panel {

class Feed;
class Watcher;

struct Reply {
    int status = 200;  // 200 done, 400 a bad request, 409 not possible now, 413, 503 busy
    std::string message;
    // {"ok":true,"message":...} or {"error":...}
    std::string Json() const;
};

// An action of the page: "load", "unload", "open", "close", "scankeys",
// "symbology", "symbologies", "press", "release", "picture", "label", "clear",
// "fault", "snapshot", "restore", "record", "relay".
struct Action {
    std::string name;
    std::map<std::string, std::string> params;
    std::string body;  // a picture's bytes ("picture")
};

class Host {
public:
    // Pictures put in view are kept in pictureDir.
    Host(std::string dir, std::string pictureDir, Feed& feed, Watcher& watcher,
         std::chrono::milliseconds idle = std::chrono::milliseconds(5000));
    ~Host();  // gives the image up
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Carries out the action on the host thread and answers its reply;
    // 503 when the thread did not get to it within `wait`.
    Reply Act(const Action& action, std::chrono::milliseconds wait = std::chrono::seconds(15));
    // The host path of picture n of the view, "" when there is none.
    std::string Picture(int n) const;

private:
    struct ViewItem {
        int n;
        std::string label, path;
    };
    void Loop();
    void Hold(std::chrono::steady_clock::time_point now);
    Reply Run(const Action& action);
    Reply RunHosted(const Action& action);
    Reply RunClient(const Action& action);
    bool Acquire(bool diagnostic, std::string* error);
    void Release();
    void Pump();
    void AskHotKeys();
    void PublishState();
    bool NewPicture(const Action& action, std::string* path, std::string* label, Reply* error);
    Reply Fault(const Action& action);
    Reply Snapshot(const Action& action);
    Reply Record(const Action& action);
    std::vector<std::string> RecordedSteps(const Action& action, const Reply& reply);
    void TakeOutsideActions();
    std::string ScanKeyStep();
    void EndEngineFaults();
    void AddToView(const std::string& path, const std::string& label);
    void EmptyView();  // and removes its pictures' files

    const std::string m_dir, m_pictureDir;
    Feed& m_feed;
    Watcher& m_watcher;
    const std::chrono::milliseconds m_idle;

    // Owned by the host thread.
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ChannelClient> m_client;
    int m_program = 0;  // the process id of the program running on the image
    bool m_open = false, m_diagnostic = true, m_autoHost = true;
    std::chrono::steady_clock::time_point m_lastUse, m_nextOwnerCheck, m_nextAttempt;
    std::set<unsigned> m_pressed;
    std::set<unsigned>
        m_hotKeys;  // the codes registered as hot keys now (a program's, by its channel)
    std::vector<std::string> m_snapshots;  // the image's, as last listed
    Recorder m_recorder;
    // logs/control.log: what other programs (the live verbs) did through the
    // terminal's channel, taken into the recording before each read, since
    // each action's line is written before the reads it brings about.
    // Followed from the host thread and the watcher's, under m_controlMutex.
    std::mutex m_controlMutex;
    LogFollower m_control;
    std::string m_relay = "off";  // the relay of the panel's own terminal: off, yes, all
    std::atomic<bool> m_clientMode{
        false};                    // for the watcher's thread: reads come from the read log
    std::set<uint64_t> m_learned;  // wParams whose symbology the watcher knows
    std::map<int, std::string> m_symbologies;  // id -> "on", "off", "unsupported"
    std::string m_terminalJson = "null", m_message;
    // Engine faults the page set, and when they end (the profile's own
    // values come back then, and when the panel gives the image up).
    struct EngineFaults {
        bool set = false;
        int openResult = 1, savedOpenResult = 1;
        bool recordUnfilled = false, savedRecordUnfilled = false;
        std::chrono::steady_clock::time_point until{};  // {}: until cleared
    } m_engineFaults;
    std::atomic<bool> m_yieldAsked{false};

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
