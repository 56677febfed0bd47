// The panel's host thread: the image started in the panel's own process, the
// library loaded and driven on that thread, its messages dispatched there.
#include "panel_host.h"

#include <cstdio>
#include <fstream>
#include <future>

#include "../cli.h"
#include "../session.h"
#include "barcode_image.h"
#include "panel_feed.h"
#include "panel_text.h"
#include "platform/control.h"

namespace vxterm::panel {
namespace {

constexpr size_t kMaxLabelText = 512;

constexpr size_t kMaxPicture = 4 << 20;

Reply Ok(const std::string& message) { return {200, message}; }
Reply Error(int status, const std::string& message) { return {status, message}; }

const std::string* Param(const Action& a, const char* name) {
    auto it = a.params.find(name);
    return it == a.params.end() ? nullptr : &it->second;
}

bool NumberParam(const Action& a, const char* name, long long lo, long long hi, long long* out) {
    const std::string* text = Param(a, name);
    return text && ParseNumber(*text, out) && *out >= lo && *out <= hi;
}

std::string VersionText(const WORD v[4]) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

}  // namespace

std::string Reply::Json() const {
    return status == 200 ? "{\"ok\":true,\"message\":" + JsonString(message) + "}"
                         : "{\"error\":" + JsonString(message) + "}";
}

Host::Host(std::string dir, std::string pictureDir, Feed& feed, Watcher& watcher)
    : m_dir(std::move(dir)), m_pictureDir(std::move(pictureDir)), m_feed(feed), m_watcher(watcher) {
    m_lastPage = std::chrono::steady_clock::now();
    m_thread = std::thread([this] { Loop(); });
}

Host::~Host() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

Reply Host::Act(const Action& action, std::chrono::milliseconds wait) {
    auto promise = std::make_shared<std::promise<Reply>>();
    std::future<Reply> reply = promise->get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return Error(503, "the panel is stopping");
        // The task owns what it needs: a reply that came too late is dropped.
        m_tasks.push_back([this, action, promise] { promise->set_value(Run(action)); });
    }
    m_wake.notify_all();
    if (reply.wait_for(wait) != std::future_status::ready) return Error(503, "the terminal is busy; try again");
    return reply.get();
}

std::string Host::Picture(int n) const {
    std::lock_guard<std::mutex> lock(m_viewMutex);
    for (const ViewItem& item : m_view)
        if (item.n == n) return item.path;
    return "";
}

void Host::Loop() {
    PublishState();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_stopping || !m_tasks.empty(); });
        if (m_stopping) break;
        std::deque<std::function<void()>> tasks;
        tasks.swap(m_tasks);
        lock.unlock();
        for (auto& task : tasks) task();
        // A page holds the image; the last one gone for a while gives it up.
        const auto now = std::chrono::steady_clock::now();
        if (m_feed.pages() > 0) {
            m_lastPage = now;
            if (!m_hadPage && !m_session && m_autoHost) {
                std::string error;
                if (!Acquire(m_diagnostic, &error)) m_message = error;
            }
            m_hadPage = true;
        } else if (m_hadPage && m_session && now - m_lastPage > kGrace) {
            Release();
            m_hadPage = false;
            m_message = "no page is connected: the panel gave the image up";
        }
        Pump();
        PublishState();
        lock.lock();
    }
    lock.unlock();
    Release();
    // Actions that came in while stopping still get their answer.
    std::lock_guard<std::mutex> relock(m_mutex);
    for (auto& task : m_tasks) task();
    m_tasks.clear();
}

bool Host::Acquire(bool diagnostic, std::string* error) {
    auto session = std::make_unique<Session>();
    if (!session->Start(m_dir, error)) return false;
    if (!session->Load(diagnostic, error)) return false;  // the session stops the terminal
    session->SetCallback(true);
    m_session = std::move(session);
    m_diagnostic = diagnostic;
    m_symbologies.clear();
    const Exports& x = m_session->x();
    int32_t os = 0, model = 0, engine = -1;
    x.VXBarcodeGetOSVersion(&os);
    x.VXBarcodeGetPDAModel(&model);
    x.VXBarcodeGetBarcodeModuleType(&engine);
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
                     ",\"model\":" + std::to_string(model) + ",\"modelName\":" + JsonString(ModelName(model)) +
                     ",\"engine\":" + std::to_string(engine) + ",\"engineName\":" + JsonString(EngineName(engine)) +
                     ",\"engineLibrary\":" + JsonString(library) + ",\"engineVersion\":" + JsonString(version) + "}";
    m_watcher.SetTerminal(os, model);
    return true;
}

void Host::Release() {
    if (!m_session) return;
    for (unsigned vk : m_pressed) vxsim::ReleaseKey(vk);
    m_pressed.clear();
    Pump();
    if (m_open) m_session->x().VXBarcodeClose();
    m_open = false;
    m_session.reset();  // unloads the library and stops the terminal
    std::lock_guard<std::mutex> lock(m_viewMutex);
    m_view.clear();
}

void Host::Pump() {
    if (!m_session) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::vector<Read>& reads = m_session->reads();
    for (const Read& read : reads) {
        m_feed.Publish("read", "{\"time\":\"" + TimeOfDay() + "\",\"symbology\":" + std::to_string(read.symbology) +
                                   ",\"name\":" + JsonString(SymbologyName(read.symbology)) +
                                   ",\"text\":" + JsonString(vxsim::ToUtf8(read.text)) +
                                   ",\"shown\":" + JsonString(VisibleText(read.text)) + ",\"window\":\"\"}");
    }
    reads.clear();
}

void Host::PublishState() {
    std::string view = "[";
    {
        std::lock_guard<std::mutex> lock(m_viewMutex);
        for (const ViewItem& item : m_view)
            view += std::string(view.size() > 1 ? "," : "") + "{\"n\":" + std::to_string(item.n) +
                    ",\"label\":" + JsonString(item.label) + "}";
    }
    std::string symbologies = "{";
    for (const auto& [id, state] : m_symbologies)
        symbologies += std::string(symbologies.size() > 1 ? "," : "") + "\"" + std::to_string(id) + "\":\"" + state + "\"";
    std::string pressed = "[";
    for (unsigned vk : m_pressed) pressed += std::string(pressed.size() > 1 ? "," : "") + std::to_string(vk);
    static const std::string names = [] {
        std::string out = "[";
        for (int id = 0; id < VX_SYM_COUNT; ++id) out += (id ? "," : "") + JsonString(SymbologyName(id));
        out += "],\"labelSymbologies\":[";
        const std::vector<std::string> writable = vximaging::WritableSymbologies();
        for (size_t i = 0; i < writable.size(); ++i) out += (i ? "," : "") + JsonString(writable[i]);
        return out + "]";
    }();
    m_feed.SetState("state", "{\"symbologyNames\":" + names + ",\"dir\":" + JsonString(m_dir) + ",\"mode\":\"" + (m_session ? "hosted" : "idle") +
                                 "\",\"program\":false,\"loaded\":" + (m_session ? "true" : "false") +
                                 ",\"diagnostic\":" + (m_diagnostic ? "true" : "false") +
                                 ",\"open\":" + (m_open ? "true" : "false") + ",\"terminal\":" + m_terminalJson +
                                 ",\"symbologies\":" + symbologies + "},\"pressed\":" + pressed +
                                 "],\"message\":" + JsonString(m_message) + "}");
    m_feed.SetState("view", view + "]");
}

Reply Host::PutPicture(const std::string& path, const std::string& label) {
    vxsim::ViewEntry entry;
    entry.kind = vxsim::ViewEntry::Kind::Image;
    entry.imagePath = path;
    vxsim::PutInView(entry);
    std::lock_guard<std::mutex> lock(m_viewMutex);
    m_view.push_back({m_nextPicture - 1, label, path});
    return Ok(label + " in view");
}

Reply Host::Run(const Action& a) {
    Reply reply = [&]() -> Reply {
        if (a.name == "load") {
            if (m_session) return Ok("the library is loaded");
            std::string error;
            m_autoHost = true;
            const std::string* diag = Param(a, "diagnostic");
            if (!Acquire(!diag || *diag != "0", &error)) return Error(409, error);
            return Ok("loaded the library");
        }
        if (a.name == "unload") {
            m_autoHost = false;
            Release();
            return Ok("gave the image up");
        }
        if (!m_session) return Error(409, "the library is not loaded on the image (load it first)");
        const Exports& x = m_session->x();
        if (a.name == "open" || a.name == "close") {
            const int32_t r = a.name == "open" ? x.VXBarcodeOpen() : x.VXBarcodeClose();
            if (r == 1) m_open = a.name == "open";
            if (a.name == "open" && r == 1) m_session->SetCallback(true);
            const std::string call = a.name == "open" ? "VXBarcodeOpen()" : "VXBarcodeClose()";
            return r == 1 ? Ok(call + " = 1") : Error(409, call + " = " + std::to_string(r));
        }
        if (a.name == "scankeys") {
            const std::string* family = Param(a, "family");
            const std::string* flags = Param(a, "flags");
            if (!family || (*family != "vx3" && *family != "vx7") || !flags)
                return Error(400, "expected family=vx3|vx7 and flags=F0,F1,...");
            const size_t count = *family == "vx3" ? 4 : 8;
            uint8_t f[8] = {};
            size_t i = 0, pos = 0;
            while (pos <= flags->size()) {
                size_t end = flags->find(',', pos);
                if (end == std::string::npos) end = flags->size();
                long long v = 0;
                if (i >= count || !ParseNumber(flags->substr(pos, end - pos), &v) || v < 0 || v > 255)
                    return Error(400, "flags: " + std::to_string(count) + " numbers 0..255, comma-separated");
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
            long long on = 0;
            int id = -1;
            const std::string* which = Param(a, "id");
            if (!which || !ParseSymbology(*which, &id))
                return Error(400, "id: a symbology's name or id 0.." + std::to_string(VX_SYM_COUNT - 1));
            const bool set = Param(a, "on") != nullptr;
            if (set && !NumberParam(a, "on", 0, 1, &on)) return Error(400, "on: 0 or 1");
            const int32_t r = set ? x.VXBarcodeSetSymbologyEnable(id, uint8_t(on)) : 1;
            int32_t state = -1;
            const int32_t q = x.VXBarcodeGetSymbologyEnable(id, &state);
            m_symbologies[id] = q == 1 ? (state ? "on" : "off") : "unsupported";
            const std::string name = SymbologyName(id);
            if (set && r != 1) return Error(409, "VXBarcodeSetSymbologyEnable(" + name + ") = " + std::to_string(r));
            return Ok(name + " " + m_symbologies[id]);
        }
        if (a.name == "symbologies") {
            const std::string* what = Param(a, "set");
            if (what && *what != "on" && *what != "off") return Error(400, "set: on or off");
            if (what) (*what == "on" ? x.VXBarcodeSetSymbologyAllEnable : x.VXBarcodeSetSymbologyAllDisable)();
            for (int id = 0; id < VX_SYM_COUNT; ++id) {
                int32_t state = -1;
                const int32_t q = x.VXBarcodeGetSymbologyEnable(id, &state);
                m_symbologies[id] = q == 1 ? (state ? "on" : "off") : "unsupported";
            }
            return Ok(what ? "every symbology " + *what : "read every symbology's state");
        }
        if (a.name == "press" || a.name == "release") {
            long long vk = 0;
            if (!NumberParam(a, "vk", 1, 255, &vk)) return Error(400, "vk: a key code 1..255 (0xD0)");
            const bool press = a.name == "press";
            const bool taken = press ? vxsim::PressKey(UINT(vk)) : vxsim::ReleaseKey(UINT(vk));
            if (press)
                m_pressed.insert(unsigned(vk));
            else
                m_pressed.erase(unsigned(vk));
            Pump();
            return Ok(taken ? "a hot key took it" : "no hot key holds it");
        }
        if (a.name == "picture" || a.name == "label") {
            const std::string path = m_pictureDir + "/view-" + std::to_string(m_nextPicture) + ".png";
            std::string label;
            if (a.name == "picture") {
                static const char kPng[] = "\x89PNG\r\n\x1a\n";
                if (a.body.size() > kMaxPicture) return Error(413, "a picture of at most 4 MiB");
                if (a.body.size() < 8 || a.body.compare(0, 8, kPng, 8) != 0)
                    return Error(400, "not a PNG picture");
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(a.body.data(), std::streamsize(a.body.size()));
                if (!out.flush()) return Error(409, "cannot keep the picture");
                const std::string* name = Param(a, "name");
                label = name && !name->empty() ? name->substr(0, 80) : "picture";
            } else {
                const std::string* symbology = Param(a, "symbology");
                const std::string* text = Param(a, "text");
                int id = -1;
                if (!symbology || !text || text->empty() || text->size() > kMaxLabelText)
                    return Error(400, "expected symbology and a text of 1.." + std::to_string(kMaxLabelText) + " bytes");
                std::string name = *symbology;
                if (ParseSymbology(name, &id)) name = SymbologyName(id);
                std::string error;
                if (!vximaging::WriteLabelImage({{name, *text}}, path, &error)) return Error(400, error);
                label = name + " " + *text;
            }
            ++m_nextPicture;
            return PutPicture(path, label);
        }
        if (a.name == "clear") {
            vxsim::ClearView();
            std::lock_guard<std::mutex> lock(m_viewMutex);
            m_view.clear();
            return Ok("the view is empty");
        }
        return Error(400, "unknown action '" + a.name + "'");
    }();
    Pump();
    m_message = reply.message;
    PublishState();
    return reply;
}

}  // namespace vxterm::panel
