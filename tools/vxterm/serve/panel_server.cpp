// The panel's HTTP server (cpp-httplib): routes, the token, size limits and
// the event stream.
#include "panel_server.h"

#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>

#include "panel_connections.h"
#include "panel_feed.h"
#include "panel_host.h"
#include "panel_text.h"

namespace vxterm::panel {

bool TokenMatches(const std::string& expected, const std::string& given) {
    if (expected.empty() || given.size() != expected.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

struct Server::Impl {
    Host& host;
    Feed& feed;
    std::string token;
    std::set<std::string> pageFiles;
    int port = -1;
    std::atomic<int> streams{0};
    Connections http;

    // A worker for every page's event stream, and as many for requests.
    static Connections::Limits Limits() {
        Connections::Limits limits;
        limits.workers = kMaxPages + 8;
        return limits;
    }

    Impl(Host& h, Feed& f, std::string t) : host(h), feed(f), token(std::move(t)), http(Limits()) {}

    static void Json(httplib::Response& res, int status, const std::string& json) {
        res.status = status;
        res.set_content(json, "application/json; charset=utf-8");
    }

    // Only the panel's own address, so that a page of another site that
    // renames itself to 127.0.0.1 (DNS rebinding) is refused as well.
    bool HostAllowed(const httplib::Request& req) const {
        const std::string host = req.get_header_value("Host");
        const std::string p = ":" + std::to_string(port);
        return host == "127.0.0.1" + p || host == "localhost" + p;
    }

    httplib::Server::HandlerResponse Gate(const httplib::Request& req, httplib::Response& res) {
        if (!HostAllowed(req)) {
            Json(res, 403, "{\"error\":\"the panel answers only at its own address\"}");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The page's own files hold no secret and change nothing: they load
        // without the token, so that a reload, whose address no longer has
        // it, works. Everything else needs it in the header, never in a
        // cookie (shared by every port of the host) or in the address.
        const bool pageFile = req.method == "GET" && pageFiles.count(req.path) != 0;
        if (!pageFile && !TokenMatches(token, req.get_header_value("X-Panel-Token"))) {
            Json(res, 403, "{\"error\":\"the panel's token is missing or wrong\"}");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Refused before its body is read: an oversized upload costs no wait.
        const std::string length = req.get_header_value("Content-Length");
        if (length.size() > 9 || (!length.empty() && std::strtoull(length.c_str(), nullptr, 10) > kMaxBody)) {
            res.set_header("Connection", "close");
            Json(res, 413, "{\"error\":\"the request is too large\"}");
            return httplib::Server::HandlerResponse::Handled;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("X-Frame-Options", "DENY");
        return httplib::Server::HandlerResponse::Unhandled;
    }

    void Routes() {
        http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return Gate(req, res); });
        for (unsigned long i = 0; i < kAssetCount; ++i) {
            const Asset& asset = kAssets[i];
            const std::string path = std::strcmp(asset.path, "/index.html") == 0 ? "/" : asset.path;
            pageFiles.insert(path);
            http.Get(path, [&asset](const httplib::Request&, httplib::Response& res) {
                res.set_header("Content-Security-Policy",
                               "default-src 'self'; img-src 'self' blob: data:; object-src 'none'; base-uri 'none'");
                res.set_content(reinterpret_cast<const char*>(asset.data), asset.size, asset.type);
            });
        }
        // What the page would show, for scripts: it does not count as a page.
        http.Get(R"(/api/(state|keys|view|registry))", [this](const httplib::Request& req, httplib::Response& res) {
            Json(res, 200, feed.State(req.matches[1]));
        });
        // The terminal family's catalogue: releases, engine types, models.
        http.Get("/api/catalogue", [](const httplib::Request&, httplib::Response& res) {
            Json(res, 200, CatalogueJson());
        });
        http.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) { Events(req, res); });
        http.Get("/api/picture", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string n = req.get_param_value("n");
            const std::string path = n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos
                                         ? ""
                                         : host.Picture(std::stoi(n));
            std::string bytes;
            if (!path.empty()) {
                if (FILE* f = std::fopen(path.c_str(), "rb")) {
                    char buf[65536];
                    size_t got;
                    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
                    std::fclose(f);
                }
            }
            if (bytes.empty()) return Json(res, 404, "{\"error\":\"no such picture in view\"}");
            res.set_content(bytes, "image/png");
        });
        http.Post(R"(/api/([a-z]+))", [this](const httplib::Request& req, httplib::Response& res) {
            Action action;
            action.name = req.matches[1];
            for (const auto& [name, value] : req.params)
                if (name != "token") action.params[name] = value;
            if (action.name == "picture") action.body = req.body;
            const Reply reply = host.Act(action);
            Json(res, reply.status, reply.Json());
        });
        http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return;
            const char* what = res.status == 404   ? "no such page or action"
                               : res.status == 413 ? "the request is too large"
                               : res.status == 400 ? "a malformed request"
                                                   : "the request failed";
            Json(res, res.status, std::string("{\"error\":\"") + what + "\"}");
        });
        http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            Json(res, 500, "{\"error\":\"the panel failed on this request\"}");
        });
    }

    void Events(const httplib::Request& req, httplib::Response& res) {
        if (streams.fetch_add(1) >= kMaxPages) {
            streams.fetch_sub(1);
            return Json(res, 503, "{\"error\":\"too many pages are open on this panel\"}");
        }
        uint64_t cursor = 0;
        const std::string last = req.get_header_value("Last-Event-ID");
        if (!last.empty() && last.size() < 20 && last.find_first_not_of("0123456789") == std::string::npos)
            cursor = std::stoull(last);
        feed.PageConnected(1);
        auto state = std::make_shared<uint64_t>(cursor);
        res.set_header("X-Accel-Buffering", "no");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, state](size_t, httplib::DataSink& sink) {
                std::string text = feed.Next(state.get(), std::chrono::seconds(1));
                if (feed.stopped()) {
                    sink.done();
                    return true;
                }
                if (text.empty()) text = ":\n\n";  // a write each second finds a page that has gone
                return sink.write(text.data(), text.size());
            },
            [this](bool) {
                feed.PageConnected(-1);
                streams.fetch_sub(1);
            });
    }
};

Server::Server(Host& host, Feed& feed, std::string token) : m_impl(std::make_unique<Impl>(host, feed, std::move(token))) {
    httplib::Server& http = m_impl->http;
    // Address reuse for a quick restart, but no shared port (the library's
    // default SO_REUSEPORT would let a second panel take half the requests).
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_payload_max_length(kMaxBody);
    m_impl->Routes();
}

Server::~Server() = default;

int Server::Bind(int port, std::string* error) {
    const int bound = m_impl->http.Listen(port);
    if (bound <= 0) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(port);
        return -1;
    }
    m_impl->port = bound;
    return bound;
}

void Server::Run() { m_impl->http.Serve(); }

void Server::Stop() {
    m_impl->feed.Stop();
    m_impl->http.Shutdown();
}

}  // namespace vxterm::panel
