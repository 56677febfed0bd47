// The panel's HTTP server on 127.0.0.1: the page's files, its actions, the
// pictures in view and the event stream, every request but the page's files
// checked for the token first.
#pragma once

#include <memory>
#include <string>

namespace vxterm::panel {

class Feed;
class Host;

// One file of the page, compiled into vxterm (panel_assets.cpp, generated).
struct Asset {
    const char* path;  // "/panel.js"
    const char* type;  // "text/javascript; charset=utf-8"
    const unsigned char* data;
    unsigned long size;
};
extern const Asset kAssets[];
extern const unsigned long kAssetCount;

class Server {
public:
    Server(Host& host, Feed& feed, std::string token);
    ~Server();
    // Binds 127.0.0.1:port (0 for any free port); answers the port, or -1
    // with *error.
    int Bind(int port, std::string* error);
    // Serves until Stop (from any thread).
    void Run();
    void Stop();

    static constexpr size_t kMaxBody = (4 << 20) + 4096;
    static constexpr int kMaxPages = 8;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Whether given (a request's X-Panel-Token header) is the expected token,
// compared in constant time.
bool TokenMatches(const std::string& expected, const std::string& given);

}  // namespace vxterm::panel
