// The panel's host thread: the image started in the panel's own process, the
// library loaded and driven on that thread and its messages dispatched there;
// or, while a program runs on the image, that program's control channel.
#include "panel_host.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>

#include "barcode_image.h"
#include "channel_client.h"
#include "cli.h"
#include "image_snapshot.h"
#include "panel_feed.h"
#include "panel_text.h"
#include "platform/catalogue.h"
#include "platform/channel.h"
#include "platform/control.h"
#include "scenario_steps.h"
#include "session.h"

namespace vxterm::panel {
namespace {

// Counted in bytes, because NewPicture compares it with the string's size: a text made of two-byte
// UTF-8 letters reaches the limit at 256 of them.
constexpr size_t kMaxLabelText = 512;
// The pictures the view holds at most; each is a file in the pictures'
// folder until it leaves the view.
constexpr size_t kMaxView = 32;
constexpr UINT kReadMessage = WM_USER + 100;  // the engines' read message
using Clock = std::chrono::steady_clock;

Reply Ok(const std::string& message) { return {200, message}; }
Reply Error(int status, const std::string& message) { return {status, message}; }

// Returns null for a parameter that was not sent, which callers tell apart from one sent empty.
// The pointer goes into the action's own map, so it is good only as long as that action lives.
const std::string* Param(const Action& a, const char* name) {
    auto it = a.params.find(name);
    return it == a.params.end() ? nullptr : &it->second;
}

std::string VersionText(const WORD v[4]) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

// A key code of the page: 1..254, decimal or 0x hex, as the channel takes it
// (a key table's names are not offered here).
bool KeyParam(const Action& a, unsigned* vk) {
    const std::string* text = Param(a, "vk");
    return text && ParseKey(*text, KeyTable{}, vk);
}

}  // namespace

// Only status 200 gives the "ok" form; any other status puts the same message under "error". The
// status itself is not part of the text.
std::string Reply::Json() const {
    return status == 200 ? "{\"ok\":true,\"message\":" + JsonString(message) + "}"
                         : "{\"error\":" + JsonString(message) + "}";
}

// The thread starts as the last step of the body, because Loop uses the members at once. From then
// on the session, the program's client and the message text belong to that thread, and other
// threads reach them through Act.
Host::Host(std::string dir, std::string pictureDir, Feed& feed, Watcher& watcher,
           std::chrono::milliseconds idle)
    : m_dir(std::move(dir)),
      m_pictureDir(std::move(pictureDir)),
      m_feed(feed),
      m_watcher(watcher),
      m_idle(idle),
      m_control(m_dir + "/logs/control.log") {
    // Hold counts the image as used while now - m_lastUse <= m_idle. Starting one second beyond
    // m_idle makes that false from the first round, so the image is not started until a page
    // connects or an action arrives.
    m_lastUse = Clock::now() - m_idle - std::chrono::seconds(1);  // nothing asked for the image yet
    m_control.SkipToEnd();                                        // only what is done from now on
    // A program's reads reach the panel only through the read log.
    m_watcher.OnRead([this](int symbology, const std::string& text) {
        // This runs on the watcher's thread. While the panel hosts the library, Pump records the
        // reads from the session itself, so without this test such a read would enter the
        // recording twice.
        if (!m_clientMode) return;
        // Takes the control log's new lines first, so that a key pressed from outside stands in
        // the recording before the read it caused.
        TakeOutsideActions();
        m_recorder.Read(symbology, text);
    });
    m_thread = std::thread([this] { Loop(); });
}

// The watcher's callback captures this object, so it is removed before anything else ends. The
// flag is set under m_mutex, which gives a clean cut: an Act call either queued its task before
// it, and Loop answers that task, or sees the flag and returns 503.
Host::~Host() {
    m_watcher.OnRead(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// Queues the action for the host thread and waits for its reply, so it must not be called on the
// host thread, which would wait for itself. A 503 for a busy terminal does not cancel anything:
// the task stays queued and still runs, only its reply is dropped.
Reply Host::Act(const Action& action, std::chrono::milliseconds wait) {
    // Shared between this call and the task, because either may finish first: after a timeout the
    // task still needs a live promise to set.
    auto promise = std::make_shared<std::promise<Reply>>();
    std::future<Reply> reply = promise->get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return Error(503, "the panel is stopping");
        // The task owns what it needs: a reply that came too late is dropped.
        m_tasks.push_back([this, action, promise] { promise->set_value(Run(action)); });
    }
    m_wake.notify_all();
    if (reply.wait_for(wait) != std::future_status::ready)
        return Error(503, "the terminal is busy; try again");
    return reply.get();
}

// Takes only m_viewMutex, so a page can fetch a picture while the host thread is busy with a long
// action. The result is empty when the number is not in the view; the path is good until EmptyView
// removes the file.
std::string Host::Picture(int n) const {
    std::lock_guard<std::mutex> lock(m_viewMutex);
    for (const ViewItem& item : m_view)
        if (item.n == n) return item.path;
    return "";
}

// Each round runs the queued actions, then Hold settles who has the image, Pump dispatches the
// library's messages, and PublishState shows the result. The library is loaded, called and
// released on this one thread, because window messages are queued per thread and PeekMessageW sees
// only the calling thread's queue.
void Host::Loop() {
    PublishState();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        // The 10 ms limit is what keeps the library's messages and the timed work in Hold going
        // when no action comes. It also covers a yield request whose notification arrives just
        // before the wait begins, as that flag is set without the mutex.
        m_wake.wait_for(lock, std::chrono::milliseconds(10),
                        [this] { return m_stopping || !m_tasks.empty() || m_yieldAsked; });
        if (m_stopping) break;
        std::deque<std::function<void()>> tasks;
        // The whole queue is taken and the mutex released before any task runs. Act needs the same
        // mutex to queue, so callers could not even start their timed wait if it were held during
        // a slow action.
        tasks.swap(m_tasks);
        lock.unlock();
        for (auto& task : tasks) task();
        Hold(Clock::now());
        Pump();
        PublishState();
        lock.lock();
    }
    lock.unlock();
    // Runs on this thread before it ends, since the session's calls and the last messages belong
    // here.
    Release();
    // Actions that came in while stopping still get their answer.
    std::lock_guard<std::mutex> relock(m_mutex);
    for (auto& task : m_tasks) task();
    m_tasks.clear();
}

// Who holds the image: a program (the panel is its channel's client), the
// panel (while it is used), or nobody.
void Host::Hold(Clock::time_point now) {
    // The exchange clears the request even when no session is held, so an old request cannot end a
    // session started later.
    if (m_yieldAsked.exchange(false) && m_session) {
        Release();
        m_message = "a program starts on the image: the panel gave it up";
        // Makes the owner check below run in this same round instead of up to 100 ms later.
        m_nextOwnerCheck = now;
        // The program takes the image within its wait; until then, stay off it.
        m_nextAttempt = now + std::chrono::seconds(6);
    }
    // A time_point of zero means "until cleared", so it must be excluded here: compared with now
    // it would look long expired and end the faults at once.
    if (m_engineFaults.set && m_engineFaults.until != Clock::time_point{} &&
        now >= m_engineFaults.until) {
        EndEngineFaults();
        m_message = "the engine faults ended: the profile's own values are back";
    }
    // While a page is connected the clock is pushed forward every round, so the idle time starts
    // only when the last page leaves. Actions push it as well, in Run.
    if (m_feed.pages() > 0) m_lastUse = now;
    const bool used = now - m_lastUse <= m_idle;
    if (m_session && !used) {
        Release();
        m_message = "no page is connected: the panel gave the image up";
    }
    // Looking up the owner and listing the snapshots happens at most every 100 ms, although the
    // loop comes round about every 10 ms.
    if (now >= m_nextOwnerCheck) {
        m_nextOwnerCheck = now + std::chrono::milliseconds(100);
        m_snapshots = Snapshots(m_dir);
        const int owner = vxsim::ImageOwner(m_dir);
        // The panel's own process counts as no program. Otherwise the panel would take its own
        // session for a foreign one and try to become its client.
        const int program = owner == getpid() ? 0 : owner;
        if (program != m_program) {
            if (!program) m_nextAttempt = now;  // the program ended: the panel may host again
            m_program = program;
            // A client is tied to the program it connected to. When the owner changes, from one
            // pid to another or to none, the old connection is dropped and the next lines connect
            // to the new owner.
            m_client.reset();
            if (program)
                m_message = "a program (pid " + std::to_string(program) + ") runs on the image";
        }
        // A failed connection is not reported here, since a program may own the image before its
        // channel answers. It is tried again at each owner check.
        if (m_program && !m_client) {
            auto client = std::make_unique<ChannelClient>();
            std::string error;
            if (client->Connect(m_dir, &error)) m_client = std::move(client);
        }
        if (m_program) AskHotKeys();
    }
    // Not while a program runs: starting would ask it to give the image up.
    if (!m_session && !m_program && used && m_autoHost && now >= m_nextAttempt) {
        std::string error;
        if (!Acquire(m_diagnostic, &error)) {
            // A failed start shows its reason to the pages and is tried again after a second, not
            // on every round.
            m_message = error;
            m_nextAttempt = now + std::chrono::seconds(1);
        }
    }
}

// The program's registered hot keys, as its channel lists them ("ok 0xD0 0xD1").
void Host::AskHotKeys() {
    std::string details, error;
    // Cleared before asking, so a channel that does not answer leaves no keys listed rather than
    // those of an earlier answer.
    m_hotKeys.clear();
    if (!m_client) return;
    if (!m_client->Ask("keys", &details, &error)) {
        m_client.reset();  // connected again at the next look
        return;
    }
    // Splits the answer at single spaces: "0xD0 0xD1" gives 208 and 209. A word that is not a
    // number is passed over.
    size_t begin = 0;
    while (begin < details.size()) {
        size_t end = details.find(' ', begin);
        if (end == std::string::npos) end = details.size();
        long long code = 0;
        if (ParseNumber(details.substr(begin, end - begin), &code))
            m_hotKeys.insert(unsigned(code));
        begin = end + 1;
    }
}

// Starts the terminal and loads the library, and returns false with *error set when either fails
// or another process owns the image. m_session is assigned only after both succeed, so the other
// methods can take a non-null m_session to mean a loaded library.
bool Host::Acquire(bool diagnostic, std::string* error) {
    // Looked up afresh, because the value Hold keeps can be up to 100 ms old.
    if (int owner = vxsim::ImageOwner(m_dir); owner != 0 && owner != getpid()) {
        *error = "a program (pid " + std::to_string(owner) + ") runs on the image";
        return false;
    }
    auto session = std::make_unique<Session>();
    if (!session->Start(m_dir, error)) return false;
    if (!session->Load(diagnostic, error)) return false;  // the session stops the terminal
    m_session = std::move(session);
    m_diagnostic = diagnostic;
    // Symbology states and asked codes belong to the library instance that has just been replaced,
    // so both start empty and are read again from the new one.
    m_symbologies.clear();
    m_learned.clear();
    const vxsim::RelayMode relay = vxsim::CurrentProfile().relay;
    m_relay = relay == vxsim::RelayMode::Off       ? "off"
              : relay == vxsim::RelayMode::Modules ? "yes"
                                                   : "all";
    // The callback may come from another thread, so it only sets a flag and wakes the loop; the
    // release itself happens in Hold. Release withdraws the callback before the session ends.
    vxsim::OfferImage([this] {
        m_yieldAsked = true;
        m_wake.notify_all();
    });
    const Exports& x = m_session->x();
    // The values keep these defaults if a call does not fill them in, so the JSON below never
    // carries an unset number.
    int32_t os = 0, model = 0, engine = -1;
    x.VXBarcodeGetOSVersion(&os);
    x.VXBarcodeGetPDAModel(&model);
    x.VXBarcodeGetBarcodeModuleType(&engine);
    // The version is found by matching the end of each loaded module's host path with the engine's
    // library name. If the name is empty or nothing matches, the version stays empty.
    std::string library = vxsim::ToUtf8(vxsim::EngineLibraryName(engine)), version;
    for (const vxsim::ModuleInfo& module : vxsim::Modules()) {
        const std::string& path = module.hostPath;
        WORD v[4];
        if (!library.empty() && path.size() >= library.size() &&
            path.compare(path.size() - library.size(), library.size(), library) == 0 &&
            vxsim::ReadVersion(path, v))
            version = VersionText(v);
    }
    m_terminalJson = "{\"os\":" + std::to_string(os) + ",\"osName\":" + JsonString(OsName(os)) +
                     ",\"model\":" + std::to_string(model) +
                     ",\"modelName\":" + JsonString(ModelName(model)) +
                     ",\"engine\":" + std::to_string(engine) +
                     ",\"engineName\":" + JsonString(EngineName(engine)) +
                     ",\"engineLibrary\":" + JsonString(library) +
                     ",\"engineVersion\":" + JsonString(version) + "}";
    m_message = "the panel loaded the library on the image";
    return true;
}

// Does nothing without a session, so callers need not check first. The order matters: faults,
// keys, pending messages and the scanner are all dealt with while the terminal still runs, and
// only then is the session reset. The picture files go last, once nothing in the terminal can show
// them.
void Host::Release() {
    if (!m_session) return;
    EndEngineFaults();
    vxsim::OfferImage(nullptr);
    // Keys still held by a page are let go, so the library sees its key-up before it closes; the
    // Pump that follows dispatches the messages this causes.
    for (unsigned vk : m_pressed) vxsim::ReleaseKey(vk);
    m_pressed.clear();
    Pump();
    if (m_open) m_session->x().VXBarcodeClose();
    m_open = false;
    m_session.reset();  // unloads the library and stops the terminal
    EmptyView();
}

// Another program's actions through the channel (the panel's own, sent
// while a program owns the image, are recorded as the page's actions).
void Host::TakeOutsideActions() {
    // Both the host thread and the watcher's thread come here, and the mutex keeps them from
    // advancing the log follower together.
    std::lock_guard<std::mutex> lock(m_controlMutex);
    // A line of the control log is a pid, a tab and the request, as in "4321", tab, "press 208".
    // The tab is part of the prefix so that pid 432 does not match the lines of pid 4321.
    const std::string self = std::to_string(getpid()) + "\t";
    m_control.Poll([&](const std::string& line) {
        vxsim::ChannelRequest request;
        std::string error;
        // Lines are read even while nothing is recorded, and dropped here. That way a recording
        // started later does not begin with actions from before it.
        if (!m_recorder.on() || line.rfind(self, 0) == 0 || line.find('\t') == std::string::npos ||
            !vxsim::ParseChannelRequest(line.substr(line.find('\t') + 1), &request, &error))
            return;
        m_recorder.Insert(m_recorder.Mark(), m_recorder.StepsOf(request));
    });
}

// Delivers what the library posted to this thread and collects the reads that result. It is called
// every round, after each action, and within a key press and a release of the image, where the
// effects must be in before the next step.
void Host::Pump() {
    TakeOutsideActions();
    if (!m_session) return;
    // Reads the panel saw while a program ran: their symbology, now that the library is here.
    for (uint64_t code : m_watcher.UnknownCodes()) {
        int32_t id = -1;
        // Marks the code as asked, so the message loop below does not ask the library for it a
        // second time.
        m_learned.insert(code);
        // Asked once: a code the library cannot name stays "-1" rather than asked again.
        const bool named =
            m_session->x().VXBarcodeGetSymbologyFromMsgWParam(uintptr_t(code), &id) == 1;
        m_watcher.Learn(code, named ? id : -1);
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The read log names the engine's code; the library knows its symbology.
        if (msg.message == kReadMessage && m_learned.insert(uint64_t(msg.wParam)).second) {
            int32_t id = -1;
            const bool named =
                m_session->x().VXBarcodeGetSymbologyFromMsgWParam(msg.wParam, &id) == 1;
            m_watcher.Learn(uint64_t(msg.wParam), named ? id : -1);
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    TakeOutsideActions();  // the keys and pictures that brought these reads about
    for (const Read& read : m_session->reads())
        m_recorder.Read(read.symbology, vxsim::ToUtf8(read.text));
    // Cleared once recorded; otherwise the next Pump would record the same reads again.
    m_session->reads().clear();  // the watcher shows them from the read log
}

// Builds the complete state as one JSON text from the host thread's members and hands it to the
// feed. Each list is built without its closing bracket, and the two SetState calls at the end add
// it. The test for a size above 1 therefore means "something follows the opening bracket", which
// is when a comma is needed.
void Host::PublishState() {
    // Built once, as the names do not change while the process runs. The text closes the name list
    // itself and carries a second member, labelSymbologies, so it is placed right after the
    // "symbologyNames" key.
    static const std::string names = [] {
        std::string out = "[";
        for (int id = 0; id < VX_SYM_COUNT; ++id)
            out += (id ? "," : "") + JsonString(SymbologyName(id));
        out += "],\"labelSymbologies\":[";
        const std::vector<std::string> writable = vximaging::WritableSymbologies();
        for (size_t i = 0; i < writable.size(); ++i)
            out += (i ? "," : "") + JsonString(writable[i]);
        return out + "]";
    }();
    std::string view = "[";
    {
        std::lock_guard<std::mutex> lock(m_viewMutex);
        for (const ViewItem& item : m_view)
            view += std::string(view.size() > 1 ? "," : "") + "{\"n\":" + std::to_string(item.n) +
                    ",\"label\":" + JsonString(item.label) + "}";
    }
    std::string symbologies = "{";
    for (const auto& [id, state] : m_symbologies)
        symbologies += std::string(symbologies.size() > 1 ? "," : "") + "\"" + std::to_string(id) +
                       "\":\"" + state + "\"";
    std::string pressed = "[";
    for (unsigned vk : m_pressed)
        pressed += std::string(pressed.size() > 1 ? "," : "") + std::to_string(vk);
    // With a session the hot keys come from the terminal in this process. With a program they are
    // left as AskHotKeys stored them, and with neither there are none.
    if (m_session) {
        m_hotKeys.clear();
        for (const vxsim::HotKeyInfo& key : vxsim::HotKeys()) m_hotKeys.insert(key.vk);
    } else if (!m_program) {
        m_hotKeys.clear();
    }
    std::string snapshots = "[";
    for (const std::string& name : m_snapshots)
        snapshots += (snapshots.size() > 1 ? "," : "") + JsonString(name);
    std::string hotKeys = "[";
    for (unsigned vk : m_hotKeys)
        hotKeys += std::string(hotKeys.size() > 1 ? "," : "") + std::to_string(vk);
    const char* mode = m_session ? "hosted" : m_program ? "client" : "idle";
    // Read by the watcher's callback on its own thread to decide who records a read: the callback
    // in client mode, Pump while hosted.
    m_clientMode = !m_session && m_program;
    if (!m_session) m_relay = "off";
    size_t recorded = 0;
    const std::vector<std::string> lines = m_recorder.Lines(&recorded);
    std::string recording = std::string("{\"on\":") + (m_recorder.on() ? "true" : "false") +
                            ",\"count\":" + std::to_string(recorded) + ",\"lines\":[";
    for (size_t i = 0; i < lines.size(); ++i) recording += (i ? "," : "") + JsonString(lines[i]);
    recording += "]}";
    static const std::string faultCalls = [] {
        std::string out = "[";
        for (const std::string& name : FailCalls())
            out += (out.size() > 1 ? "," : "") + JsonString(name);
        return out + "]";
    }();
    // Tells the page whether the faults end by themselves or stay until cleared.
    const bool timed = m_engineFaults.set && m_engineFaults.until != Clock::time_point{};
    const std::string faults =
        std::string("{\"calls\":") + faultCalls + ",\"engine\":" +
        (m_engineFaults.set
             ? "{\"openResult\":" + std::to_string(m_engineFaults.openResult) +
                   ",\"recordUnfilled\":" + (m_engineFaults.recordUnfilled ? "true" : "false") +
                   ",\"timed\":" + (timed ? "true" : "false") + "}"
             : std::string("null")) +
        "}";
    m_feed.SetState(
        "state", "{\"symbologyNames\":" + names + ",\"dir\":" + JsonString(m_dir) + ",\"mode\":\"" +
                     mode + "\",\"program\":" + std::to_string(m_program) +
                     ",\"channel\":" + (m_client ? "true" : "false") +
                     ",\"loaded\":" + (m_session ? "true" : "false") +
                     ",\"diagnostic\":" + (m_diagnostic ? "true" : "false") + ",\"open\":" +
                     (m_open ? "true" : "false") + ",\"terminal\":" + m_terminalJson +
                     ",\"symbologies\":" + symbologies + "},\"faults\":" + faults +
                     ",\"snapshots\":" + snapshots + "],\"recording\":" + recording +
                     ",\"relay\":" + JsonString(m_relay) + ",\"hotKeys\":" + hotKeys +
                     "],\"pressed\":" + pressed + "],\"message\":" + JsonString(m_message) + "}");
    m_feed.SetState("view", view + "]");
}

// Writes the file for a picture or a label and fills in its path and caption, but does not show
// it: the caller puts it into the terminal's view and then calls AddToView. On failure *error
// holds the reply and the picture number is not used up, so the next attempt writes to the same
// path.
bool Host::NewPicture(const Action& a, std::string* path, std::string* label, Reply* error) {
    {
        std::lock_guard<std::mutex> lock(m_viewMutex);
        // Checked before the new picture is added, so the 32nd is accepted and the 33rd refused.
        if (m_view.size() >= kMaxView) {
            *error = Error(409, "the view holds at most " + std::to_string(kMaxView) +
                                    " pictures: clear it first");
            return false;
        }
    }
    if (!m_recorder.RoomFor(a.body.size())) {
        *error = Error(409, "the recording keeps at most 64 MiB of pictures: save it first");
        return false;
    }
    *path = m_pictureDir + "/view-" + std::to_string(m_nextPicture) + ".png";
    if (a.name == "picture") {
        static const char kPng[] = "\x89PNG\r\n\x1a\n";
        if (a.body.size() > kMaxPicture) {
            *error = Error(413, "a picture of at most 4 MiB");
            return false;
        }
        if (a.body.size() < 8 || a.body.compare(0, 8, kPng, 8) != 0) {
            *error = Error(400, "not a PNG picture");
            return false;
        }
        std::ofstream out(*path, std::ios::binary | std::ios::trunc);
        out.write(a.body.data(), std::streamsize(a.body.size()));
        // The one test covers a file that could not be opened, a write that failed and a flush
        // that failed, since each leaves the stream in a failed state.
        if (!out.flush()) {
            *error = Error(409, "cannot keep the picture");
            return false;
        }
        // The caption comes from the page, so it is cut to 80 bytes; a missing or empty name gives
        // "picture".
        const std::string* name = Param(a, "name");
        *label = name && !name->empty() ? name->substr(0, 80) : "picture";
    } else {
        const std::string* symbology = Param(a, "symbology");
        const std::string* text = Param(a, "text");
        if (!symbology || !text || text->empty() || text->size() > kMaxLabelText) {
            *error = Error(400, "expected symbology and a text of 1.." +
                                    std::to_string(kMaxLabelText) + " bytes");
            return false;
        }
        int id = -1;
        std::string name = *symbology;
        // A known symbology is replaced by its standard name, so an id and a name give the same
        // caption. An unknown one goes on as typed, and the label writer's own message explains
        // the refusal.
        if (ParseSymbology(name, &id)) name = SymbologyName(id);
        std::string why;
        if (!vximaging::WriteLabelImage({{name, *text}}, *path, &why)) {
            *error = Error(400, why);
            return false;
        }
        *label = name + " " + *text;
    }
    // From here on the number just used is m_nextPicture - 1, which is what AddToView relies on:
    // with 7, the file is view-7.png, the counter becomes 8 and the view item gets 7.
    ++m_nextPicture;
    return true;
}

// Must follow a successful NewPicture with no other one in between, because it takes the item's
// number from the counter.
void Host::AddToView(const std::string& path, const std::string& label) {
    std::lock_guard<std::mutex> lock(m_viewMutex);
    m_view.push_back({m_nextPicture - 1, label, path});
}

// The list is swapped out under the lock and the files are removed after it, so a page asking for
// a picture does not wait for the file system.
void Host::EmptyView() {
    std::vector<ViewItem> gone;
    {
        std::lock_guard<std::mutex> lock(m_viewMutex);
        gone.swap(m_view);
    }
    // A recording took its pictures' bytes when they were shown.
    for (const ViewItem& item : gone) unlink(item.path.c_str());
}

// Runs on the host thread for each queued action. Loading, unloading, recording and snapshots are
// handled in any mode; the rest goes to the hosted library or to the program's channel, and gets
// 409 when there is neither. The new state is published before the reply is returned.
Reply Host::Run(const Action& a) {
    static const std::set<std::string> kActions = {
        "load",        "unload",   "open",    "close",   "scankeys", "symbology",
        "symbologies", "press",    "release", "picture", "label",    "clear",
        "fault",       "snapshot", "restore", "record",  "relay"};
    if (!kActions.count(a.name)) return Error(404, "no action '" + a.name.substr(0, 40) + "'");
    // An action counts as use even when no page is connected, so the image stays held for m_idle
    // after it.
    m_lastUse = Clock::now();
    TakeOutsideActions();  // what was done from outside before this action
    // The place in the recording where this action's steps will go. A key press may already have
    // recorded its read by the time the action returns; inserting at the mark puts the press
    // before that read.
    const size_t mark = m_recorder.Mark();
    Reply reply;
    if (a.name == "load") {
        // Undoes an earlier "unload", after which Hold does not start the image by itself.
        m_autoHost = true;
        const std::string* diag = Param(a, "diagnostic");
        std::string error;
        if (m_session) {
            // A library already loaded is left as it is, including its diagnostic mode.
            reply = Ok("the library is loaded");
        } else if (!Acquire(!diag || *diag != "0", &error)) {
            reply = Error(409, error);
        } else {
            reply = Ok("loaded the library");
        }
    } else if (a.name == "record") {
        reply = Record(a);
    } else if (a.name == "snapshot" || a.name == "restore") {
        reply = Snapshot(a);
    } else if (a.name == "unload") {
        // Without this Hold would load the library again in the same round, as long as a page is
        // connected.
        m_autoHost = false;
        Release();
        reply = Ok("gave the image up");
    } else if (m_session) {
        reply = RunHosted(a);
    } else if (m_program) {
        reply = RunClient(a);
    } else {
        reply = Error(409, "the library is not loaded on the image (load it first)");
    }
    // Only actions that went through are recorded. "record" is left out because starting or saving
    // a recording is not a step of it.
    if (reply.status == 200 && m_recorder.on() && a.name != "record")
        m_recorder.Insert(mark, RecordedSteps(a, reply));
    Pump();
    m_message = reply.message;
    PublishState();
    return reply;
}

// The panel's own session ends for the copy (a snapshot or a restore holds
// the image as a program does) and starts again after it; a program's image
// is its own until it ends.
Reply Host::Snapshot(const Action& a) {
    const std::string* name = Param(a, "name");
    if (!name || !ValidSnapshotName(*name))
        return Error(400, "name: 1..64 letters, digits, '.', '_' or '-', not starting with '.'");
    if (m_program)
        return Error(409, "a program (pid " + std::to_string(m_program) +
                              ") runs on the image: snapshots wait until it ends");
    // Remembered before Release, which clears m_session, so that only a panel that was hosting
    // loads the library again afterwards.
    const bool hosted = m_session != nullptr;
    Release();
    std::string error;
    const std::string* replace = Param(a, "replace");
    const bool done = a.name == "snapshot"
                          ? TakeSnapshot(m_dir, *name, replace && *replace == "1", &error)
                          : RestoreSnapshot(m_dir, *name, &error);
    // Refreshed at once, so the state published with this reply already lists a new snapshot.
    m_snapshots = Snapshots(m_dir);
    std::string again;
    // The library is loaded again whether or not the copy succeeded, in the diagnostic mode it
    // had. If both fail, the message holds both reasons, joined by "; ".
    if (hosted && !Acquire(m_diagnostic, &again)) error += (error.empty() ? "" : "; ") + again;
    if (!done)
        return Error(
            409, error + (a.name == "snapshot" ? "; nothing was kept" : "; nothing was changed"));
    const std::string what =
        a.name == "snapshot" ? "took snapshot " + *name : "restored snapshot " + *name;
    // The copy itself succeeded here, so the message says so even though the reply is an error.
    if (!again.empty()) return Error(409, what + ", but the library did not load again: " + again);
    return Ok(what + (hosted ? "; the library was loaded again (the scanner is closed)" : ""));
}

// The step that assigns the scan keys the hosted library has registered
// now ("scankey vx3 1 0 0 0"), from the model's key table; "" for none.
std::string Host::ScanKeyStep() {
    int32_t os = 0, model = 0;
    m_session->x().VXBarcodeGetOSVersion(&os);
    m_session->x().VXBarcodeGetPDAModel(&model);
    const KeyTable table = KeysOf(os, model);
    std::set<unsigned> registered;
    for (const vxsim::HotKeyInfo& key : vxsim::HotKeys()) registered.insert(key.vk);
    // One number per scan key flag of the model, all 0 until a registered key is found for it. A
    // key whose flag lies outside this range, such as a negative one, has no place in the step and
    // is skipped.
    std::vector<int> flags(size_t(table.flags), 0);
    bool any = false;
    for (const ModelKey& key : table.keys)
        if (key.flag >= 0 && key.flag < table.flags && registered.count(key.code))
            flags[size_t(key.flag)] = 1, any = true;
    if (!any) return "";
    std::string step = "scankey " + table.family;
    for (int flag : flags) step += " " + std::to_string(flag);
    return step;
}

// on=1 starts a recording; on=0&name=NAME saves it as a scenario.
Reply Host::Record(const Action& a) {
    const std::string* on = Param(a, "on");
    if (!on || (*on != "0" && *on != "1"))
        return Error(400, "on: 1 to record, 0 to save (with name=NAME)");
    if (*on == "1") {
        // A recording can start in the middle of a session. The open scanner and its assigned scan
        // keys came from calls made before it, so they are passed in here; otherwise no recorded
        // step would account for them.
        m_recorder.Start(m_dir, m_session ? 0 : m_program, m_session && m_open,
                         m_session && m_open ? ScanKeyStep() : "");
        return Ok(m_session || !m_program ? "recording: the library calls, keys, pictures and reads"
                                          : "recording what is done from outside and the reads "
                                            "(not the program's own calls)");
    }
    const std::string* name = Param(a, "name");
    std::string error;
    const std::string path = m_recorder.Save(name ? *name : "", &error);
    // If the recorder is still on after a failed save, the request can be sent again, for instance
    // with another name, hence 400. If it is off there is nothing to save, hence 409.
    if (path.empty()) return Error(m_recorder.on() ? 400 : 409, error);
    return Ok("saved " + path + ": vxterm run " + m_dir + " " + path);
}

// The scenario steps of a page's action that went through, for the recording.
std::vector<std::string> Host::RecordedSteps(const Action& a, const Reply& reply) {
    auto param = [&](const char* name) {
        const std::string* p = Param(a, name);
        return p ? *p : std::string();
    };
    // Two steps, because the hosted "open" also sets the session's callback after the library's
    // own call.
    if (a.name == "open") return {"open", "callback typed"};
    if (a.name == "close") return {"close"};
    if (a.name == "scankeys") {
        // The page sends "1,0,0,0" and the step takes the numbers separated by spaces: "1 0 0 0".
        std::string flags = param("flags");
        for (char& c : flags)
            if (c == ',') c = ' ';
        return {"scankey " + param("family") + " " + flags};
    }
    int id = -1;
    // Recorded under the symbology's name even if the page sent an id. Without "on" the action
    // only asks for the state and falls through to the empty result below.
    if (a.name == "symbology" && Param(a, "on") && ParseSymbology(param("id"), &id))
        return {std::string(param("on") == "1" ? "enable " : "disable ") + SymbologyName(id)};
    if (a.name == "symbologies" && Param(a, "set"))
        return {param("set") == "on" ? "enable-all" : "disable-all"};
    if (a.name == "symbology" || a.name == "symbologies") return {};  // a query changes nothing
    unsigned vk = 0;
    if ((a.name == "press" || a.name == "release") && KeyParam(a, &vk))
        return m_recorder.KeySteps(a.name == "press", vk);
    if (a.name == "label" || a.name == "picture") {
        std::lock_guard<std::mutex> lock(m_viewMutex);
        // The last item is the picture this action has just added, since actions run one at a time
        // on this thread.
        if (!m_view.empty()) return {m_recorder.PictureLine(m_view.back().path)};
    }
    if (a.name == "clear") return {"clear-view"};
    if (a.name == "fault" && Param(a, "call"))
        return {"fail " + param("call") + " " + param("error")};
    if (a.name == "fault") return {"# " + reply.message + " (no step sets an engine fault)"};
    // What has no scenario step, such as a snapshot or a relay change, is kept as a comment line,
    // so the saved file still tells that it happened.
    return {"# " + a.name + ": " + reply.message};
}

// Puts back the two values saved when the first fault was set. Without a fault it does nothing, so
// Release and "clear" can call it at any time while the terminal runs.
void Host::EndEngineFaults() {
    if (!m_engineFaults.set) return;
    m_engineFaults.set = false;
    vxsim::SetEngineOpenResult(m_engineFaults.savedOpenResult);
    vxsim::SetEngineRecordUnfilled(m_engineFaults.savedRecordUnfilled);
}

// call=NAME&error=N: the next call of NAME fails with N (as the scenario's
// "fail" step). engine=open&result=N or engine=record (the flag query leaves
// its record unfilled), each for=MS (0 or none: until cleared), or
// engine=clear: the engine faults of the profile, for a time; the profile's
// own values come back when they end.
Reply Host::Fault(const Action& a) {
    if (const std::string* call = Param(a, "call")) {
        // The scenario's own step, so that the page arms what "fail" arms.
        const std::string* code = Param(a, "error");
        ScenarioContext context{*m_session, "", 0, 1};
        // The name and the number are put into one scenario line, so neither may contain a space,
        // a tab or "#", which would add words or start a comment. The line is then checked and run
        // by the scenario code itself.
        ScenarioLine line;
        std::string result, why;
        if (!code || call->find_first_of(" \t#") != std::string::npos ||
            code->find_first_of(" \t#") != std::string::npos ||
            !CheckScenarioLine("fail " + *call + " " + *code, context, &line, &why) ||
            !RunScenarioLine(context, line, &result, &why))
            return Error(400, why.empty() ? "expected call=NAME&error=N" : why);
        return Ok(result);
    }
    const std::string* engine = Param(a, "engine");
    if (!engine || (*engine != "open" && *engine != "record" && *engine != "clear"))
        return Error(400, "expected call=NAME&error=N, or engine=open|record|clear");
    if (*engine == "clear") {
        EndEngineFaults();
        return Ok("no engine fault: the profile's own values are back");
    }
    long long result = 1, forMs = 0;
    const std::string* value = Param(a, "result");
    const std::string* span = Param(a, "for");
    if (*engine == "open" &&
        (!value || !ParseNumber(*value, &result) || result < INT32_MIN || result > INT32_MAX))
        return Error(400, "result: what the engine's Open answers, a 32-bit number");
    // An empty "for" counts as 0. Both values are checked before anything is changed, so a refused
    // request leaves the faults in force as they were.
    if (span && !span->empty() && (!ParseNumber(*span, &forMs) || forMs < 0 || forMs > 3600000))
        return Error(400, "for: milliseconds 0..3600000 (0: until cleared)");
    // The profile's values are saved only when no fault is set yet. A second fault on top of the
    // first keeps the values saved before both, and those are what EndEngineFaults restores.
    if (!m_engineFaults.set) {
        const vxsim::Profile profile = vxsim::CurrentProfile();
        m_engineFaults.savedOpenResult = m_engineFaults.openResult = profile.engineOpenResult;
        m_engineFaults.savedRecordUnfilled = m_engineFaults.recordUnfilled =
            profile.engineRecordUnfilled;
        m_engineFaults.set = true;
    }
    if (*engine == "open") {
        m_engineFaults.openResult = int(result);
        vxsim::SetEngineOpenResult(int(result));
    } else {
        m_engineFaults.recordUnfilled = true;
        vxsim::SetEngineRecordUnfilled(true);
    }
    // There is one end time for both engine faults, and the latest request decides it: open with
    // for=5000 and then record without "for" leaves both set until cleared.
    m_engineFaults.until =
        forMs ? Clock::now() + std::chrono::milliseconds(forMs) : Clock::time_point{};
    const std::string how = forMs ? " for " + std::to_string(forMs) + " ms" : " until cleared";
    return Ok(*engine == "open" ? "the engine's Open answers " + std::to_string(result) + how
                                : "the engine's flag query leaves its record unfilled" + how);
}

// While a program runs: what its control channel offers.
Reply Host::RunClient(const Action& a) {
    std::string request;
    std::string path, label;
    unsigned vk = 0;
    if (a.name == "press" || a.name == "release") {
        if (!KeyParam(a, &vk)) return Error(400, "vk: a key code 1..254 (0xD0)");
        request = a.name + " " + std::to_string(vk);
    } else if (a.name == "picture" || a.name == "label") {
        Reply error;
        if (!NewPicture(a, &path, &label, &error)) return error;
        // The program reads the picture from its path, so only the escaped path travels through
        // the channel, not the bytes.
        request = "picture " + vxsim::EscapeChannelText(path);
    } else if (a.name == "clear") {
        request = "clear";
    } else {
        return Error(409, "a program (pid " + std::to_string(m_program) +
                              ") runs on the image: only keys and the view can be used");
    }
    std::string details, error;
    // A connection kept from earlier may have been closed by the program in the meantime. That one
    // error drops the client and the second attempt connects anew; any other error is returned at
    // once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_client) {
            auto client = std::make_unique<ChannelClient>();
            if (!client->Connect(m_dir, &error)) return Error(409, error);
            m_client = std::move(client);
        }
        if (m_client->Ask(request, &details, &error)) break;
        // Compared with the exact text ChannelClient reports, so the two must be changed together.
        if (error != "the terminal closed the channel") return Error(409, error);
        m_client.reset();
    }
    // Reached without a client when the channel was closed on both attempts.
    if (!m_client) return Error(409, error);
    // A path is set only for a picture or a label. It joins the page's view only after the program
    // has accepted the request.
    if (!path.empty()) {
        AddToView(path, label);
        return Ok(label + " in view");
    }
    if (a.name == "clear") EmptyView();
    return Ok(details == "taken"     ? "a hot key took it"
              : details == "ignored" ? "no hot key holds it"
                                     : "done");
}

// While the panel hosts the library: everything, through the library's exports.
Reply Host::RunHosted(const Action& a) {
    const Exports& x = m_session->x();
    if (a.name == "open" || a.name == "close") {
        const int32_t r = a.name == "open" ? x.VXBarcodeOpen() : x.VXBarcodeClose();
        // The open state changes only when the library answers 1, so a failed close still counts
        // as open, and Release will close it.
        if (r == 1) m_open = a.name == "open";
        // The callback hands the new window to the engine: reads have somewhere to go.
        if (r == 1 && m_open) m_session->SetCallback(true);
        const std::string call = a.name == "open" ? "VXBarcodeOpen()" : "VXBarcodeClose()";
        return r == 1 ? Ok(call + " = 1") : Error(409, call + " = " + std::to_string(r));
    }
    if (a.name == "scankeys") {
        const std::string* family = Param(a, "family");
        const std::string* flags = Param(a, "flags");
        // The family must be written in lower case; any other spelling is refused with 400.
        const vxsim::ScanKeyRecordInfo* record = family && *family == vxterm::Lower(*family)
                                                     ? vxsim::FindScanKeyRecord(*family)
                                                     : nullptr;
        if (!record || !flags) return Error(400, "expected family=vx3|vx7 and flags=F0,F1,...");
        const size_t count = size_t(record->flags);
        uint8_t f[8] = {};
        size_t i = 0, pos = 0;
        // Reads the comma-separated numbers into f. The position is tested against the count
        // before each write, so a number too many is an error, while missing ones stay 0: "1,0"
        // for a family with four flags gives 1 0 0 0.
        while (pos <= flags->size()) {
            size_t end = flags->find(',', pos);
            if (end == std::string::npos) end = flags->size();
            long long v = 0;
            if (i >= count || !ParseNumber(flags->substr(pos, end - pos), &v) || v < 0 || v > 255)
                return Error(
                    400, "flags: " + std::to_string(count) + " numbers 0..255, comma-separated");
            f[i++] = uint8_t(v);
            pos = end + 1;
        }
        int32_t r;
        if (count == 4) {
            VX3_SCANKEY k;
            std::copy(f, f + 4, k.bScanKey);
            r = x.VXBarcodeSetVX3ScanKey(k);
        } else {
            VX7_SCANKEY k;
            std::copy(f, f + 8, k.bScanKey);
            r = x.VXBarcodeSetVX7ScanKey(k);
        }
        return Ok(std::string(count == 4 ? "VXBarcodeSetVX3ScanKey" : "VXBarcodeSetVX7ScanKey") +
                  "() = " + std::to_string(r));
    }
    if (a.name == "symbology") {
        int id = -1;
        const std::string* which = Param(a, "id");
        if (!which || !ParseSymbology(*which, &id))
            return Error(400,
                         "id: a symbology's name or id 0.." + std::to_string(VX_SYM_COUNT - 1));
        const std::string* on = Param(a, "on");
        if (on && *on != "0" && *on != "1") return Error(400, "on: 0 or 1");
        // Without "on" this is only a query, and r is set to 1 so that it passes as a success
        // below.
        const int32_t r = on ? x.VXBarcodeSetSymbologyEnable(id, uint8_t(*on == "1")) : 1;
        int32_t state = -1;
        const int32_t q = x.VXBarcodeGetSymbologyEnable(id, &state);
        // The state shown is what the library answers after the change, not what was asked for, so
        // a refused change still shows the real state.
        m_symbologies[id] = q == 1 ? (state ? "on" : "off") : "unsupported";
        const std::string name = SymbologyName(id);
        if (r != 1)
            return Error(409, "VXBarcodeSetSymbologyEnable(" + name + ") = " + std::to_string(r));
        return Ok(name + " " + m_symbologies[id]);
    }
    if (a.name == "symbologies") {
        const std::string* what = Param(a, "set");
        if (what && *what != "on" && *what != "off") return Error(400, "set: on or off");
        if (what)
            (*what == "on" ? x.VXBarcodeSetSymbologyAllEnable
                           : x.VXBarcodeSetSymbologyAllDisable)();
        // Every state is read again after the bulk call, since the library may not support every
        // symbology; those show as "unsupported".
        for (int id = 0; id < VX_SYM_COUNT; ++id) {
            int32_t state = -1;
            const int32_t q = x.VXBarcodeGetSymbologyEnable(id, &state);
            m_symbologies[id] = q == 1 ? (state ? "on" : "off") : "unsupported";
        }
        return Ok(what ? "every symbology " + *what : "read every symbology's state");
    }
    if (a.name == "press" || a.name == "release") {
        unsigned vk = 0;
        if (!KeyParam(a, &vk)) return Error(400, "vk: a key code 1..254 (0xD0)");
        const bool press = a.name == "press";
        const bool taken = press ? vxsim::PressKey(vk) : vxsim::ReleaseKey(vk);
        // The key is remembered as held even if no hot key took it, so the page can show it and
        // Release can let it go later.
        if (press)
            m_pressed.insert(vk);
        else
            m_pressed.erase(vk);
        // Dispatches the hot key's message now, so that its effects are in before the reply is
        // sent.
        Pump();
        return Ok(taken ? "a hot key took it" : "no hot key holds it");
    }
    if (a.name == "picture" || a.name == "label") {
        std::string path, label;
        Reply error;
        if (!NewPicture(a, &path, &label, &error)) return error;
        vxsim::ViewEntry entry;
        entry.kind = vxsim::ViewEntry::Kind::Image;
        entry.imagePath = path;
        // The file is complete before the terminal is told its path. The terminal's view and the
        // panel's own list are separate, so both are filled here and both are emptied by "clear".
        vxsim::PutInView(entry);
        AddToView(path, label);
        return Ok(label + " in view");
    }
    if (a.name == "fault") return Fault(a);
    if (a.name == "relay") {
        // The relay of the panel's own terminal, until it stops; the profile stays.
        const std::string* mode = Param(a, "mode");
        if (!mode || (*mode != "off" && *mode != "yes" && *mode != "all"))
            return Error(400,
                         "mode: off, yes (the loaded libraries' calls) or all (every caller's)");
        vxsim::SetRelay(*mode == "off"   ? vxsim::RelayMode::Off
                        : *mode == "yes" ? vxsim::RelayMode::Modules
                                         : vxsim::RelayMode::All);
        m_relay = *mode;
        return Ok(*mode == "off" ? "the relay is off"
                                 : std::string("the relay records ") +
                                       (*mode == "yes" ? "the loaded libraries' calls"
                                                       : "every caller's calls") +
                                       " in logs/relay.log");
    }
    if (a.name == "clear") {
        // The terminal lets go of the pictures first; only then does EmptyView delete their files.
        vxsim::ClearView();
        EmptyView();
        return Ok("the view is empty");
    }
    return Error(404, "no action '" + a.name + "'");
}

}  // namespace vxterm::panel
