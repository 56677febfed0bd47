// The panel's connections: one thread accepts them and reads each request's
// head against a deadline, and only a complete head reaches a worker, so that
// clients that trickle their heads hold no worker. Every client on loopback
// has the same address, so the caps are on connections, not on peers.
//
// Thread-safety: Serve runs on one thread; Shutdown may be called from any.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace vxterm::panel {

// cpp-httplib's routes and request handling, fed by the head reader instead
// of its own accept loop; one request per connection.
class Connections : public httplib::Server {
public:
    struct Limits {
        std::chrono::milliseconds headDeadline{1000};  // from accept to the head's blank line
        size_t reading = 64;                           // connections still reading their head
        size_t headBytes = 16384;
        size_t handed = 64;  // complete requests waiting for a worker or being answered
        size_t workers = 16;
        std::chrono::milliseconds io{5000};  // each read of a body, each write of an answer
    };

    explicit Connections(const Limits& limits);
    ~Connections() override;

    // Listens on 127.0.0.1:port (0 for any free port); the port, or -1.
    int Listen(int port);
    // Accepts and answers until Shutdown, then waits for the workers.
    void Serve();
    void Shutdown();

private:
    struct Reader;
    void Answer(int fd, std::string head);

    Limits m_limits;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::atomic<size_t> m_handed{0};
};

}  // namespace vxterm::panel
