// What the panel pushes to its pages: a numbered stream of events (log lines
// in a bounded ring, and the latest state of each kind), and the watcher that
// follows the image's logs and registry on disk as they change.
//
// Thread-safety: every member of Feed may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "log_follower.h"
#include "panel_text.h"

namespace vxterm::panel {

class Feed {
public:
    static constexpr size_t kRingSize = 4000;

    // A log event: kept in the ring, a page that reconnects gets what it missed.
    void Publish(const std::string& type, const std::string& json);
    // A state: only the latest of each type is kept; a new page gets it first.
    void SetState(const std::string& type, const std::string& json);
    // The latest state of a type, "null" before the first.
    std::string State(const std::string& type) const;

    // The events after `*cursor` as server-sent-event text, waiting up to
    // `wait` for one; advances *cursor. Empty when nothing came or on Stop().
    std::string Next(uint64_t* cursor, std::chrono::milliseconds wait);
    // Wakes every waiting page and makes Next answer at once from now on.
    void Stop();
    bool stopped() const;

    // The pages connected now (the server counts them in and out).
    void PageConnected(int delta);
    int pages() const;

private:
    struct Event {
        uint64_t id;
        std::string type, json;
    };
    static void Append(const Event& e, std::string* out);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_lastId = 0;
    uint64_t m_droppedUpTo = 0;  // the last event that left the ring
    std::deque<Event> m_ring;
    std::map<std::string, Event> m_states;
    bool m_stopped = false;
    int m_pages = 0;
};

// Follows DIR/logs/{console,journal,msgbox,reads,relay}.log, DIR/registry.reg
// and DIR/profile.ini by polling, publishing each new line, every changed
// registry, and the model's keypad (its key table, from the release in the
// profile and the model in the registry, with the scan keys marked).
class Watcher {
public:
    // The thread wakes at once when the platform writes to the logs/ folder
    // or the image's files (inotify), and every `fallback` even without a
    // notification (a folder made later, or a file system without them).
    Watcher(std::string dir, Feed& feed,
            std::chrono::milliseconds fallback = std::chrono::milliseconds(1000));
    ~Watcher();
    // The library's symbology id of a read message's wParam, as the panel
    // learned it while it hosted the library; reads.log has the engine's code.
    void Learn(uint64_t wParam, int symbology);
    // The codes of reads the watcher could not name yet, for the host to ask
    // the library about; what it learns reaches the page as the state "codes".
    std::vector<uint64_t> UnknownCodes();
    // One round of reading, for tests; the thread calls it on each
    // notification and every `fallback`.
    void Poll();
    void Start();
    // Called on the watcher's thread for every read the read log gains, with
    // its symbology (-1 when not known) and its text.
    void OnRead(std::function<void(int symbology, const std::string& text)> onRead);

private:
    struct Tail {
        std::string name;
        LogFollower follower;
    };
    void Line(const std::string& name, const std::string& line);
    void Read(const std::string& line);
    void PublishKeys();
    void Journaled(const std::string& line);
    void Relayed(const std::string& line);

    std::string m_dir;
    Feed& m_feed;
    std::vector<Tail> m_tails;
    ColouredRun m_consoleColour;
    std::string m_registryStamp = "(not read yet)", m_profileStamp = "(not read yet)";
    std::vector<unsigned> m_scanKeys;
    int m_os = 0, m_model = 0;
    // The scanner as its engine saw it last: -1 unknown, 0 closed, 1 open.
    int m_engineOpen = -1;
    std::string m_engineLibrary;
    std::mutex m_learnMutex;
    std::function<void(int, const std::string&)> m_onRead;  // under m_learnMutex
    std::map<uint64_t, int> m_symbologyOfCode;
    std::set<uint64_t> m_unknownCodes;
    std::mutex m_pollMutex;
    void Follow();
    void WatchFolders();

    const std::chrono::milliseconds m_fallback;
    std::thread m_thread;
    int m_notify = -1;  // inotify: the logs/ folder and the image folder
    int m_logsWatch = -1, m_imageWatch = -1;
    int m_wake = -1;  // an eventfd that stops the thread
    std::atomic<bool> m_stopping{false};
};

// The host's wall-clock time of day, "HH:MM:SS.mmm", stamped on log events.
std::string TimeOfDay();

}  // namespace vxterm::panel
