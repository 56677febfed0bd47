// The panel's event stream and the watcher of the image's files.
#include "panel_feed.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "channel_client.h"
#include "cli.h"
#include "panel_registry.h"
#include "platform/channel.h"
#include "platform/control.h"
#include "relay_view.h"

namespace vxterm::panel {

// ---- Feed ---------------------------------------------------------------

void Feed::Append(const Event& e, std::string* out) {
    *out += "id: " + std::to_string(e.id) + "\nevent: " + e.type + "\ndata: " + e.json + "\n\n";
}

// Ring events and states draw their ids from the same counter, so a single cursor in Next tells a
// page how far it has come in both.
void Feed::Publish(const std::string& type, const std::string& json) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ring.push_back({++m_lastId, type, json});
    if (m_ring.size() > kRingSize) {
        // The id of the line about to be dropped is kept, because Next compares cursors with it to
        // tell a page that it missed something.
        m_droppedUpTo = m_ring.front().id;
        m_ring.pop_front();
    }
    m_changed.notify_all();
}

void Feed::SetState(const std::string& type, const std::string& json) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_states.find(type);
    // An unchanged value takes no new id and wakes nobody, so callers may set the same state again
    // and again at no cost to the pages.
    if (it != m_states.end() && it->second.json == json) return;
    // The new value replaces the old under a fresh id. A page that was away gets the latest value
    // once, not the steps between, and states cannot be pushed out by a busy ring.
    m_states[type] = {++m_lastId, type, json};
    m_changed.notify_all();
}

// A type that was never set answers the JSON word null, so the result can be put into a larger
// JSON text as it is.
std::string Feed::State(const std::string& type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_states.find(type);
    return it == m_states.end() ? "null" : it->second.json;
}

// Waits up to the given time for anything newer than the cursor, returns it as event-stream text
// and moves the cursor to the newest id. The result is empty after a time-out and after Stop;
// stopped() tells the two apart.
std::string Feed::Next(uint64_t* cursor, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Back at 0 the page is treated as new: it gets the states and the whole ring, and no gap
    // event.
    if (*cursor > m_lastId) *cursor = 0;  // a cursor from an earlier run of the panel
    // The condition is tested before the first sleep, so an event published between two calls is
    // returned at once.
    m_changed.wait_for(lock, wait, [&] { return m_stopped || m_lastId > *cursor; });
    std::string out;
    if (m_stopped) return out;
    for (const auto& [type, e] : m_states)
        if (e.id > *cursor) Append(e, &out);
    if (*cursor != 0 && *cursor < m_droppedUpTo)
        out += "event: gap\ndata: {}\n\n";  // the page missed lines that left the ring
    for (const Event& e : m_ring)
        if (e.id > *cursor) Append(e, &out);
    *cursor = m_lastId;
    return out;
}

// Wakes the waiting Next calls, which then return empty, as do later ones; events still in the
// ring are no longer handed out.
void Feed::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

bool Feed::stopped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

// The count is a plain sum, so a caller has to balance each positive delta with an equal negative
// one when the page leaves.
void Feed::PageConnected(int delta) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages += delta;
}

int Feed::pages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pages;
}

// ---- Watcher --------------------------------------------------------------

namespace {

// A log shows this much of its past when the panel starts.
constexpr uint64_t kHistoryBytes = 64 * 1024;
// A line longer than this is cut (a log without line ends cannot grow the panel).
constexpr size_t kMaxLine = 16 * 1024;

// A file that cannot be opened reads as an empty string; the caller gets no error.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::string TimeOfDay() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char buf[32];
    // Nanoseconds are cut down to milliseconds, not rounded: 45,600,000 ns prints as .045.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000);
    return buf;
}

Watcher::Watcher(std::string dir, Feed& feed, std::chrono::milliseconds fallback)
    : m_dir(std::move(dir)), m_feed(feed), m_fallback(fallback) {
    // Each name serves three times: as the log's file name, as the case Line chooses by, and as
    // the type of the events published. Renaming one means changing all three.
    for (const char* name : {"console", "journal", "msgbox", "reads", "relay"}) {
        m_tails.push_back({name, LogFollower(m_dir + "/logs/" + name + ".log")});
        m_tails.back().follower.ShowRecent(kHistoryBytes);
        m_tails.back().follower.SetMaxLine(kMaxLine);
    }
}

Watcher::~Watcher() {
    // The flag is set before the wake-up, so that the thread finds it when its poll returns. The
    // descriptors are closed after the join, as the thread polls them until it ends.
    m_stopping = true;
    if (m_wake >= 0) {
        // An eventfd takes writes of eight bytes, hence the 64-bit value.
        const uint64_t one = 1;
        if (write(m_wake, &one, sizeof one) < 0) {
            // The thread still sees m_stopping at its next fallback round.
        }
    }
    if (m_thread.joinable()) m_thread.join();
    if (m_notify >= 0) close(m_notify);
    if (m_wake >= 0) close(m_wake);
}

// A watch on the folders, not on the logs: a watch on a file stays with its
// inode, which a rotation renames away; the folder sees the new file made.
void Watcher::WatchFolders() {
    if (m_notify < 0) return;
    constexpr uint32_t kChanges =
        IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CLOSE_WRITE;
    // A failed call leaves -1 here, so a folder that does not exist yet is tried again at the next
    // call.
    if (m_imageWatch < 0) m_imageWatch = inotify_add_watch(m_notify, m_dir.c_str(), kChanges);
    if (m_logsWatch < 0)
        m_logsWatch = inotify_add_watch(m_notify, (m_dir + "/logs").c_str(), kChanges);
}

void Watcher::Start() {
    m_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The watches are set before the thread starts; from then on the thread alone changes the two
    // watch ids, which is why they need no lock.
    WatchFolders();
    m_thread = std::thread([this] { Follow(); });
}

void Watcher::Follow() {
    alignas(inotify_event) char events[4096];
    while (!m_stopping) {
        // Reading comes before waiting: the first round shows the logs' past, and a change made
        // during the reading is already queued in inotify, so the poll below returns at once.
        Poll();
        // poll skips negative descriptors, so without inotify the loop still runs, at the pace of
        // the fallback.
        pollfd fds[2] = {{m_notify, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = poll(fds, 2, int(m_fallback.count()));
        if (m_stopping) break;
        if (ready <= 0 || !(fds[0].revents & POLLIN)) {
            WatchFolders();  // a logs/ folder made since, or watches lost with a folder removed
            continue;
        }
        ssize_t got;
        // The queue is emptied until read fails on the non-blocking descriptor. Names and kinds of
        // changes are not used, since the next Poll looks at all the files anyway.
        while ((got = read(m_notify, events, sizeof events)) > 0) {
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // The folder went (an image made anew): watch the new one.
                if (event->mask & IN_IGNORED) {
                    if (event->wd == m_logsWatch) m_logsWatch = -1;
                    if (event->wd == m_imageWatch) m_imageWatch = -1;
                }
                // Records vary in length: the header is followed by len bytes of padded name. A
                // 16-byte header with a len of 16 moves on by 32.
                at += sizeof(inotify_event) + event->len;
            }
        }
        WatchFolders();
    }
}

// The callback runs inside Read with m_learnMutex held, and with m_pollMutex held by Poll. It must
// not call OnRead, Learn, UnknownCodes or Poll, which would lock a held mutex again.
void Watcher::OnRead(std::function<void(int symbology, const std::string& text)> onRead) {
    std::lock_guard<std::mutex> lock(m_learnMutex);
    m_onRead = std::move(onRead);
}

// Records which symbology a code stands for and publishes the whole table anew as one state, such
// as {"5":2,"7":3}. The feed's mutex is taken inside m_learnMutex here, so the order must not be
// reversed elsewhere.
void Watcher::Learn(uint64_t wParam, int symbology) {
    std::lock_guard<std::mutex> lock(m_learnMutex);
    m_symbologyOfCode[wParam] = symbology;
    m_unknownCodes.erase(wParam);
    std::string codes = "{";
    for (const auto& [code, id] : m_symbologyOfCode)
        codes += std::string(codes.size() > 1 ? "," : "") + "\"" + std::to_string(code) + "\":" + std::to_string(id);
    m_feed.SetState("codes", codes + "}");
}

std::vector<uint64_t> Watcher::UnknownCodes() {
    std::lock_guard<std::mutex> lock(m_learnMutex);
    return {m_unknownCodes.begin(), m_unknownCodes.end()};
}

namespace {

// A cheap mark of a file's version. The inode shows a file replaced by renaming even if size and
// time agree; a missing file gives the empty stamp, so removal counts as a change too.
std::string Stamp(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

// Builds the key list from m_os, m_model and m_scanKeys, so Poll calls it after both files were
// looked at and with m_pollMutex held.
void Watcher::PublishKeys() {
    const KeyTable table = KeysOf(m_os, m_model);
    std::string keys = "[";
    for (const ModelKey& key : table.keys) {
        const bool scan = std::find(m_scanKeys.begin(), m_scanKeys.end(), key.code) != m_scanKeys.end();
        keys += std::string(keys.size() > 1 ? "," : "") + "{\"flag\":" + std::to_string(key.flag) +
                ",\"name\":" + JsonString(key.name) + ",\"vk\":" + std::to_string(key.code) +
                ",\"scan\":" + (scan ? "true" : "false") + "}";
    }
    m_feed.SetState("keys",
                    "{\"os\":" + std::to_string(m_os) + ",\"osName\":" + JsonString(OsName(m_os)) +
                        ",\"model\":" + std::to_string(m_model) + ",\"modelName\":" +
                        JsonString(ModelName(m_model)) + ",\"record\":" + JsonString(table.record) +
                        ",\"family\":" + JsonString(table.family) +
                        ",\"flags\":" + std::to_string(table.flags) + ",\"keys\":" + keys + "]}");
}

void Watcher::Poll() {
    // This lock also covers what Line and its helpers keep between lines, such as the console
    // colour and the engine's state.
    std::lock_guard<std::mutex> lock(m_pollMutex);
    for (Tail& tail : m_tails) {
        if (tail.name != "relay") {
            tail.follower.Poll([&](const std::string& line) { Line(tail.name, line); });
            continue;
        }
        // A library's wait polls its queue thousands of times: each run of
        // polls is one line, so that the calls around it stay in the ring.
        for (const std::string& line : FoldPolls(tail.follower.Poll())) Line(tail.name, line);
    }
    bool changed = false;
    const std::string profilePath = m_dir + "/profile.ini";
    // The stamp is taken before the file is read. A write that falls between the two gives another
    // stamp next round, and the file is read again.
    const std::string profileStamp = Stamp(profilePath);
    if (profileStamp != m_profileStamp) {
        m_profileStamp = profileStamp;
        vxsim::Profile profile;
        std::string error;
        // A profile that does not load, or one with versionFails set, counts as system 0.
        m_os = vxsim::LoadProfile(profilePath, &profile, &error) && !profile.versionFails
                   ? OsCode(profile.osMajor, profile.osMinor)
                   : 0;
        changed = true;
    }
    const std::string path = m_dir + "/registry.reg";
    const std::string stamp = Stamp(path);
    if (stamp != m_registryStamp) {
        m_registryStamp = stamp;
        // A missing registry is read as empty text, so the keys and the model of a removed image
        // do not linger on the page.
        const auto root = ReadRegistryText(stamp.empty() ? std::string() : ReadWhole(path));
        m_feed.SetState("registry", RegistryJson(*root));
        m_scanKeys = MarkedScanKeys(*root);
        const RegistryKey* ident = root->Find("Ident");
        const RegistryValue* name = ident ? ident->Value("OrigName") : nullptr;
        m_model = name && name->kind == "string" ? ModelCode(name->text) : 0;
        changed = true;
    }
    if (changed) PublishKeys();
}

void Watcher::Line(const std::string& name, const std::string& line) {
    if (name == "console") {
        std::string runs = "[";
        // m_consoleColour is carried from line to line, so a colour set on one line still holds on
        // the next.
        for (const ColouredRun& run : ColourRuns(line, &m_consoleColour))
            runs += std::string(runs.size() > 1 ? "," : "") + "{\"c\":" + JsonString(run.colour) +
                    ",\"b\":" + (run.bold ? "true" : "false") + ",\"t\":" + JsonString(run.text) + "}";
        if (runs == "[") return;  // a line of colour sequences only
        m_feed.Publish("console", "{\"time\":\"" + TimeOfDay() + "\",\"runs\":" + runs + "]}");
        return;
    }
    std::string text = line;
    while (!text.empty() && text.back() == '\r') text.pop_back();
    if (name == "reads") return Read(text);
    if (name == "relay") return Relayed(text);
    if (name == "msgbox") text = MessageBoxShown(text);
    if (name == "journal") Journaled(text);
    m_feed.Publish(name, "{\"time\":\"" + TimeOfDay() + "\",\"text\":" + JsonString(text) + "}");
}

// "TIME LIBRARY ENTRY(ARGS) = RESULT [WORDS]": an engine's Open that answered 1
// leaves it open, its Close closed. While a program owns the image this is
// how the panel knows whether its scanner is open.
void Watcher::Journaled(const std::string& line) {
    // Each search passes npos on when the one before failed, so the single test of paren covers
    // all three.
    const size_t library = line.find(' ');
    const size_t entry = library == std::string::npos ? library : line.find(' ', library + 1);
    const size_t paren = entry == std::string::npos ? entry : line.find('(', entry + 1);
    if (paren == std::string::npos) return;
    const std::string name = line.substr(entry + 1, paren - entry - 1);
    const size_t equals = line.find(") = ", paren);
    // The result starts four characters after the parenthesis, and a space or the line's end must
    // follow the 1: "= 1 ok" counts as done, "= 10" does not.
    const bool done = equals != std::string::npos && line.compare(equals + 4, 1, "1") == 0 &&
                      (equals + 5 == line.size() || line[equals + 5] == ' ');
    auto endsWith = [&](const char* tail) {
        const size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    // An Open that failed keeps the previous state, while a Close counts whatever it answered. A
    // negative value means not known yet and goes out as null.
    int open = m_engineOpen;
    if (endsWith("Open") && done) open = 1;
    if (endsWith("Close")) open = 0;
    const std::string file = line.substr(library + 1, entry - library - 1);
    if (open == m_engineOpen && file == m_engineLibrary) return;
    m_engineOpen = open;
    m_engineLibrary = file;
    m_feed.SetState("engine", std::string("{\"open\":") +
                                  (open < 0 ? "null"
                                   : open   ? "true"
                                            : "false") +
                                  ",\"library\":" + JsonString(file) + "}");
}

// "#SEQ START+ELAPSED THREAD MODULE FUNCTION(ARGS) = RESULT err=ERROR": the
// module and the function apart, for the page's filters.
void Watcher::Relayed(const std::string& line) {
    // In "#12 100+3 7 core Foo(1) = 0 err=0" the fourth field is "core", and at then stands on
    // "Foo". A line with fewer fields is still published whole, with an empty module.
    std::string field[4];
    size_t at = 0;
    for (std::string& f : field) {
        const size_t space = line.find(' ', at);
        if (space == std::string::npos) break;
        f = line.substr(at, space - at);
        at = space + 1;
    }
    const size_t paren = line.find('(', at);
    const std::string function = paren == std::string::npos ? "" : line.substr(at, paren - at);
    m_feed.Publish("relay", "{\"time\":\"" + TimeOfDay() + "\",\"module\":" + JsonString(field[3]) +
                                ",\"function\":" + JsonString(function) +
                                ",\"text\":" + JsonString(line) + "}");
}

void Watcher::Read(const std::string& line) {
    // CLASS \t WPARAM \t TEXT, the text escaped as on the channel
    const size_t tab1 = line.find('\t');
    const size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) return;
    long long code = 0;
    const bool numbered = ParseNumber(line.substr(tab1 + 1, tab2 - tab1 - 1), &code);
    std::string text;
    // Text that cannot be unescaped is shown as it was written, so the read is not lost.
    if (!vxsim::UnescapeChannelText(line.substr(tab2 + 1), &text)) text = line.substr(tab2 + 1);
    int symbology = -1;
    {
        std::lock_guard<std::mutex> lock(m_learnMutex);
        auto known = m_symbologyOfCode.find(uint64_t(code));
        if (numbered && known != m_symbologyOfCode.end()) symbology = known->second;
        if (m_onRead) m_onRead(symbology, text);
        // Codes without a symbology are kept for UnknownCodes until Learn removes them; the limit
        // keeps a stream of ever new codes from growing the set without end.
        if (numbered && known == m_symbologyOfCode.end() && m_unknownCodes.size() < 1024)
            m_unknownCodes.insert(uint64_t(code));
    }
    // Published after m_learnMutex is released. A WPARAM that is no number goes out as code -1,
    // and an unlearned code as symbology -1 with the name "?".
    m_feed.Publish("read", "{\"time\":\"" + TimeOfDay() + "\",\"window\":" + JsonString(line.substr(0, tab1)) +
                               ",\"code\":" + std::to_string(numbered ? code : -1) +
                               ",\"symbology\":" + std::to_string(symbology) +
                               ",\"name\":" + JsonString(symbology >= 0 ? SymbologyName(symbology) : "?") +
                               ",\"text\":" + JsonString(text) +
                               ",\"shown\":" + JsonString(VisibleText(vxsim::ToUtf16(text))) + "}");
}

}  // namespace vxterm::panel
