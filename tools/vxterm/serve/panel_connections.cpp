// The panel's accept loop: heads read by one epoll thread with a deadline,
// each complete request answered on a worker by cpp-httplib's own request
// handling through a stream that first gives back the bytes already read.
#include "panel_connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <unordered_map>

namespace vxterm::panel {
namespace {

using Clock = std::chrono::steady_clock;

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Closes after the last byte: the answer reaches the client before the close.
void CloseConnection(int fd) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

// An answer the head reader gives itself, without a worker; best effort, as
// the socket's buffer takes a short answer whole.
void Refuse(int fd, const char* status, const char* error) {
    const std::string body = std::string("{\"error\":\"") + error + "\"}";
    const std::string answer =
        std::string("HTTP/1.1 ") + status +
        "\r\nConnection: close\r\nContent-Type: application/json; charset=utf-8"
        "\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    ssize_t ignored = send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
    CloseConnection(fd);
}

// The head ends at its first empty line (a bare "\n" ends a line as well).
bool HeadComplete(const std::string& bytes) {
    return bytes.find("\r\n\r\n") != std::string::npos || bytes.find("\n\n") != std::string::npos;
}

// A connection whose head was read: those bytes first, then the socket, each
// wait bounded by the time-out.
class HandedStream final : public httplib::Stream {
public:
    HandedStream(int fd, std::string head, std::chrono::milliseconds timeout)
        : m_fd(fd), m_head(std::move(head)), m_timeout(int(timeout.count())) {}

    bool is_readable() const override { return m_at < m_head.size() || Wait(POLLIN, m_timeout); }
    bool is_writable() const override { return Wait(POLLOUT, m_timeout) && Alive(); }

    ssize_t read(char* ptr, size_t size) override {
        if (m_at < m_head.size()) {
            const size_t n = std::min(size, m_head.size() - m_at);
            std::memcpy(ptr, m_head.data() + m_at, n);
            m_at += n;
            return ssize_t(n);
        }
        for (;;) {
            if (!Wait(POLLIN, m_timeout)) return -1;
            const ssize_t n = recv(m_fd, ptr, size, 0);
            if (n >= 0) return n;
            if (errno != EAGAIN && errno != EINTR) return -1;
        }
    }

    ssize_t write(const char* ptr, size_t size) override {
        for (;;) {
            if (!Wait(POLLOUT, m_timeout)) return -1;
            const ssize_t n = send(m_fd, ptr, size, MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno != EAGAIN && errno != EINTR) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        Address(getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        Address(getsockname, ip, port);
    }
    socket_t socket() const override { return m_fd; }

private:
    bool Wait(short events, int timeout) const {
        pollfd p{m_fd, events, 0};
        int n;
        while ((n = poll(&p, 1, timeout)) < 0 && errno == EINTR) {
        }
        return n > 0 && (p.revents & events) != 0;
    }
    // A page that went away reads as an end of stream (an event stream learns
    // it at its next write).
    bool Alive() const {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return true;
        if (p.revents & (POLLERR | POLLHUP)) return false;
        char byte;
        return recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
    }
    void Address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        char text[INET_ADDRSTRLEN] = {};
        if (get(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET &&
            inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) {
            ip = text;
            port = ntohs(address.sin_port);
        }
    }

    int m_fd;
    std::string m_head;
    size_t m_at = 0;
    int m_timeout;
};

}  // namespace

// The connections still reading their head, oldest first: the oldest is the
// next to run out of time, and the one dropped for a newcomer at the cap.
struct Connections::Reader {
    struct Head {
        int fd;
        Clock::time_point deadline;
        std::string bytes;
    };
    std::list<Head> heads;
    std::unordered_map<int, std::list<Head>::iterator> byFd;
    int epoll = -1;

    void Drop(std::list<Head>::iterator it, const char* status, const char* error) {
        epoll_ctl(epoll, EPOLL_CTL_DEL, it->fd, nullptr);
        byFd.erase(it->fd);
        if (status)
            Refuse(it->fd, status, error);
        else
            close(it->fd);
        heads.erase(it);
    }
    // Out of the reader, for a worker: the connection is no longer its own.
    std::string Take(std::list<Head>::iterator it) {
        epoll_ctl(epoll, EPOLL_CTL_DEL, it->fd, nullptr);
        byFd.erase(it->fd);
        std::string bytes = std::move(it->bytes);
        heads.erase(it);
        return bytes;
    }
};

Connections::Connections(const Limits& limits) : m_limits(limits) {
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
}

Connections::~Connections() {
    for (int fd : m_wake)
        if (fd >= 0) close(fd);
    const socket_t listener = svr_sock_.exchange(INVALID_SOCKET);
    if (listener != INVALID_SOCKET) close(listener);
}

int Connections::Listen(int port) {
    const int bound =
        port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0 || m_wake[0] < 0) return -1;
    // A deeper queue than the library's own, so that a burst of reconnecting
    // clients does not make the kernel drop a connection attempt (retried
    // only a second later).
    ::listen(svr_sock_, 128);
    NonBlocking(svr_sock_);
    return bound;
}

void Connections::Answer(int fd, std::string head) {
    HandedStream stream(fd, std::move(head), m_limits.io);
    bool closed = true;
    try {
        process_request(stream, true, closed, nullptr);
    } catch (...) {
        // An exception of the handling ends this connection alone.
    }
    CloseConnection(fd);
}

void Connections::Serve() {
    httplib::ThreadPool workers(m_limits.workers);
    Reader reader;
    reader.epoll = epoll_create1(EPOLL_CLOEXEC);
    const socket_t listener = svr_sock_;
    if (reader.epoll < 0 || listener == INVALID_SOCKET) {
        workers.shutdown();
        if (reader.epoll >= 0) close(reader.epoll);
        return;
    }
    for (int fd : {m_wake[0], int(listener)}) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        epoll_ctl(reader.epoll, EPOLL_CTL_ADD, fd, &e);
    }
    epoll_event events[64];
    while (!m_stopping) {
        int timeout = -1;
        if (!reader.heads.empty()) {
            const auto left = reader.heads.front().deadline - Clock::now();
            timeout = int(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
        }
        const int n = epoll_wait(reader.epoll, events, 64, timeout);
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < n && !m_stopping; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wake[0]) continue;
            if (fd == listener) {
                int client;
                while ((client = accept4(listener, nullptr, nullptr,
                                         SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                    if (reader.heads.size() >= m_limits.reading)
                        reader.Drop(reader.heads.begin(), "408 Request Timeout",
                                    "the request's head came too slowly");
                    reader.heads.push_back({client, Clock::now() + m_limits.headDeadline, {}});
                    reader.byFd[client] = std::prev(reader.heads.end());
                    epoll_event e{};
                    e.events = EPOLLIN | EPOLLRDHUP;
                    e.data.fd = client;
                    epoll_ctl(reader.epoll, EPOLL_CTL_ADD, client, &e);
                }
                continue;
            }
            const auto found = reader.byFd.find(fd);
            if (found == reader.byFd.end()) continue;
            const auto it = found->second;
            char buf[4096];
            ssize_t got;
            bool ended = false;
            while ((got = recv(fd, buf, sizeof buf, 0)) > 0) it->bytes.append(buf, size_t(got));
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) ended = true;
            if (HeadComplete(it->bytes)) {
                std::string head = reader.Take(it);
                if (m_handed >= m_limits.handed) {
                    Refuse(fd, "503 Service Unavailable", "the panel is busy");
                    continue;
                }
                ++m_handed;
                workers.enqueue([this, fd, head = std::move(head)]() mutable {
                    Answer(fd, std::move(head));
                    --m_handed;
                });
            } else if (it->bytes.size() > m_limits.headBytes) {
                reader.Drop(it, "431 Request Header Fields Too Large",
                            "the request's head is too large");
            } else if (ended) {
                reader.Drop(it, nullptr, nullptr);
            }
        }
        const auto now = Clock::now();
        while (!reader.heads.empty() && reader.heads.front().deadline <= now)
            reader.Drop(reader.heads.begin(), "408 Request Timeout",
                        "the request's head came too slowly");
    }
    while (!reader.heads.empty()) reader.Drop(reader.heads.begin(), nullptr, nullptr);
    close(reader.epoll);
    // The event streams see the server shut down at their next write.
    const socket_t closing = svr_sock_.exchange(INVALID_SOCKET);
    if (closing != INVALID_SOCKET) close(closing);
    workers.shutdown();
}

void Connections::Shutdown() {
    m_stopping = true;
    const char byte = 1;
    ssize_t ignored = write(m_wake[1], &byte, 1);
    (void)ignored;
}

}  // namespace vxterm::panel
