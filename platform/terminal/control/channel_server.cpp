// The running terminal's hold on its image (DIR/control.lock) and its control
// channel: a socket served by one thread of the platform (channel.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "image_files.h"
#include "logs.h"
#include "platform/channel.h"
#include "platform/control.h"
#include "platform/registry.h"
#include "platform/vxsim.h"
#include "terminal.h"
#include "window_state.h"

namespace vxsim {
namespace detail {
namespace {

constexpr size_t kMaxClients = 16;

std::string AbsolutePath(const std::string& dir) {
    if (char* real = realpath(dir.c_str(), nullptr)) {
        std::string path = real;
        std::free(real);
        return path;
    }
    return dir;
}

constexpr size_t kSocketPathMax = sizeof(sockaddr_un{}.sun_path);

std::string ReadSmallFile(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) text.assign(buf, static_cast<size_t>(n));
    close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The per-user runtime folder for sockets of images with long paths: made
// 0700, and used only when it is the user's own folder that nobody else may
// enter.
bool RuntimeFolder(std::string* folder, std::string* error) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string dir = xdg && xdg[0] == '/' ? std::string(xdg) + "/vxterm"
                                           : "/tmp/vxterm-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0) {
        *error = dir + " is not a private folder of this user";
        return false;
    }
    *folder = dir;
    return true;
}

std::string HashName(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "ch-%016llx.sock", static_cast<unsigned long long>(hash));
    return name;
}

using Clock = std::chrono::steady_clock;

// Replies a client has not taken yet, beyond what its socket holds: a client
// whose queue passes this while it is still sending requests is dropped, so
// that one that never reads costs the others nothing.
constexpr size_t kMaxQueued = 256 * 1024;

struct Client {
    int fd = -1;
    pid_t pid = 0;        // the process at the other end, as the kernel vouches for it
    std::string pending;  // request bytes not yet a whole line
    std::string out;      // replies not yet sent
    bool idling = false;  // an idle request waits; the requests after it wait behind it
    Clock::time_point idleUntil;
    bool ended = false;    // it sent its last request: closed once all are answered
    bool closing = false;  // a request was too long: closed once that is answered
    bool dropped = false;  // its queue was full, or the channel stops
};

// One running terminal's channel. The thread carries out requests under the
// terminal's lock, which the stopping thread may hold while it waits for the
// thread to end: so the thread only tries the lock, and gives up once asked
// to stop.
struct Channel {
    std::string socketPath;
    ino_t socketIno = 0;         // the socket this channel bound, removed only if still there
    int dirFd = -1;              // the image folder the record was written in
    bool recordWritten = false;  // DIR/control.path
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::thread thread;
    std::vector<Client> clients;
};

struct ImageHold {
    std::string dir;
    int lockFd = -1;
    std::unique_ptr<Channel> channel;
    std::function<void()> giveUp;  // OfferImage
};

// Never destroyed: the process's exit stops the channel first.
ImageHold& Hold() {
    static ImageHold* hold = new ImageHold;
    return *hold;
}

bool LockUntilStopped(Channel& channel) {
    while (!Lock().try_lock()) {
        if (channel.stop) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (channel.stop) {
        Lock().unlock();
        return false;
    }
    return true;
}

std::string Identity() {
    const Profile& profile = Terminal().profile;
    std::string reply = profile.versionFails ? "0 0"
                                             : std::to_string(profile.osMajor) + " " +
                                                   std::to_string(profile.osMinor);
    std::string name = "-";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Ident", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        WCHAR buf[128] = {};
        DWORD size = sizeof buf - sizeof(WCHAR), type = 0;
        if (RegQueryValueExW(key, u"OrigName", nullptr, &type, reinterpret_cast<BYTE*>(buf),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ && buf[0] != 0)
            name = EscapeChannelText(ToUtf8(buf));
        RegCloseKey(key);
    }
    return reply + " " + name;
}

// "N<TAB>ENTRY...": what is in the scanner's view, each entry as the request
// that would put it there.
std::string ViewListing() {
    const std::vector<ViewEntry> view = View();
    std::string listing = std::to_string(view.size());
    for (const ViewEntry& entry : view) {
        listing += '\t';
        switch (entry.kind) {
            case ViewEntry::Kind::Image:
                listing += "picture " + EscapeChannelText(entry.imagePath);
                break;
            case ViewEntry::Kind::Symbology:
                listing += "show " + entry.symbology + " " + EscapeChannelText(ToUtf8(entry.text));
                break;
            case ViewEntry::Kind::RawCode:
                listing += "code " + std::to_string(entry.rawCode) + " " +
                           EscapeChannelText(ToUtf8(entry.text));
                break;
        }
    }
    return listing;
}

// Carries out one request; the caller holds the terminal's lock.
std::string Carry(const ChannelRequest& request) {
    using Kind = ChannelRequest::Kind;
    switch (request.kind) {
        case Kind::Hello:
            return "ok vxchannel " + std::to_string(kChannelVersion) + " " +
                   std::to_string(getpid());
        case Kind::Press:
            return PressKey(request.code) ? "ok taken" : "ok ignored";
        case Kind::Release:
            return ReleaseKey(request.code) ? "ok taken" : "ok ignored";
        case Kind::Keys: {
            std::string reply = "ok";
            char code[16];
            for (const HotKeyInfo& key : HotKeys()) {
                std::snprintf(code, sizeof code, " 0x%02X", key.vk);
                if (reply.find(code) == std::string::npos) reply += code;
            }
            return reply;
        }
        case Kind::Picture:
            return vxsim_show_picture(request.path.c_str())
                       ? "ok"
                       : "error no readable PNG picture at " + EscapeChannelText(request.path);
        case Kind::Show:  // the parser took only a name of the numbering
            vxsim_show(request.symbology.c_str(), request.text.c_str());
            return "ok";
        case Kind::Clear:
            ClearView();
            return "ok";
        case Kind::Identity:
            return "ok " + Identity();
        case Kind::View:
            return "ok " + ViewListing();
        case Kind::Idle:
            break;  // waits outside the lock, in the channel's loop (Settle)
        case Kind::Yield: {
            const std::function<void()> giveUp = Hold().giveUp;
            if (!giveUp) return "error this program keeps its image until it ends";
            giveUp();
            return "ok";
        }
    }
    return "error unknown request";
}

// The requests that act on the terminal (keys and the scanner's view), as
// opposed to those that only ask; the control log lists the former.
bool ChangesTheTerminal(ChannelRequest::Kind kind) {
    using Kind = ChannelRequest::Kind;
    return kind == Kind::Press || kind == Kind::Release || kind == Kind::Picture ||
           kind == Kind::Show || kind == Kind::Clear;
}

// Queues a reply; a client whose queue is full is dropped instead.
void Queue(Client& client, const std::string& line) {
    if (client.out.size() >= kMaxQueued) {
        client.dropped = true;
        return;
    }
    client.out += line;
    client.out += '\n';
}

// Sends what the socket takes now, never waiting.
void Flush(Client& client) {
    while (!client.out.empty() && !client.dropped) {
        const ssize_t n =
            send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            client.dropped = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            return;
        }
        client.out.erase(0, static_cast<size_t>(n));
    }
}

// Carries out the client's complete lines in order, up to an idle request,
// which waits (Settle) while the other clients are served.
void CarryLines(Channel& channel, Client& client) {
    size_t eol;
    while (!client.idling && !client.closing && !client.dropped &&
           (eol = client.pending.find('\n')) != std::string::npos) {
        const std::string line = client.pending.substr(0, eol);
        client.pending.erase(0, eol + 1);
        ChannelRequest request;
        std::string error, reply;
        if (!ParseChannelRequest(line, &request, &error)) {
            reply = "error " + error;
            client.closing = error == "request too long";
        } else if (request.kind == ChannelRequest::Kind::Idle) {
            client.idling = true;
            client.idleUntil = Clock::now() + std::chrono::milliseconds(request.code);
            continue;
        } else {
            if (!LockUntilStopped(channel)) {
                client.dropped = true;
                return;
            }
            try {
                reply = Carry(request);
                // Logged while the lock is still held: the line is in the
                // file before any read the action brings about.
                if (ChangesTheTerminal(request.kind) && reply.compare(0, 2, "ok") == 0)
                    AppendControl(
                        std::to_string(client.pid) + "\t" +
                        line.substr(0, line.size() - (!line.empty() && line.back() == '\r')));
            } catch (...) {
                reply = "error the terminal could not carry it out";
            }
            Lock().unlock();
        }
        Queue(client, reply);
    }
    if (!client.closing && client.pending.size() > kChannelMaxLine + 1) {
        client.closing = true;
        Queue(client, "error request too long");
    }
}

// Reads what the client sent and carries it out.
void Serve(Channel& channel, Client& client) {
    char buf[4096];
    const ssize_t n = recv(client.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) client.ended = true;
    if (n < 0) client.dropped = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    if (n <= 0) return;
    client.pending.append(buf, static_cast<size_t>(n));
    CarryLines(channel, client);
}

// Answers the idle requests that wait: the program has handled all its
// messages, or the wait is over. The lock is taken once for all of them, and
// only to look; false when the channel stops.
bool Settle(Channel& channel) {
    if (!LockUntilStopped(channel)) return false;
    const bool settled = MessagesSettled();
    Lock().unlock();
    const Clock::time_point now = Clock::now();
    for (Client& client : channel.clients) {
        if (!client.idling || (!settled && now < client.idleUntil)) continue;
        client.idling = false;
        Queue(client, settled ? "ok idle" : "ok busy");
        CarryLines(channel, client);
    }
    return true;
}

// A short refusal to a connection that is not taken, on a socket whose buffer
// is still empty.
void Refuse(int fd, const std::string& line) {
    const std::string out = line + "\n";
    ssize_t ignored = send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
    close(fd);
}

void Accept(Channel& channel) {
    int fd = accept4(channel.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.uid != getuid()) {
        Refuse(fd, "error the terminal belongs to another user");
        return;
    }
    if (channel.clients.size() >= kMaxClients) {
        Refuse(fd, "error too many clients");
        return;
    }
    channel.clients.push_back(Client{});
    channel.clients.back().fd = fd;
    channel.clients.back().pid = cred.pid;
}

// One thread serves every client and never waits on one: replies go out as
// each socket takes them, and waiting idle requests are looked at every 2 ms
// while the others are served.
void Run(Channel* channel) {
    KeepThreadOutOfClock(true);  // requests never hold the program's virtual time back
    std::vector<Client>& clients = channel->clients;
    while (!channel->stop) {
        bool idling = false;
        for (const Client& client : clients) idling = idling || client.idling;
        if (idling && !Settle(*channel)) break;
        std::vector<pollfd> fds = {{channel->wake[0], POLLIN, 0}, {channel->listenFd, POLLIN, 0}};
        for (const Client& client : clients) {
            short events = client.out.empty() ? 0 : POLLOUT;
            if (!client.idling && !client.ended && !client.closing) events |= POLLIN;
            fds.push_back({client.fd, events, 0});
        }
        if (poll(fds.data(), fds.size(), idling ? 2 : -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        for (size_t i = clients.size(); i-- > 0;) {
            Client& client = clients[i];
            const short revents = fds[i + 2].revents;
            if (revents & POLLIN)
                Serve(*channel, client);
            else if (revents & (POLLHUP | POLLERR))
                client.dropped = true;  // gone: nothing more can reach it
            Flush(client);
            const bool answered = !client.idling && client.out.empty();
            if (client.dropped || ((client.ended || client.closing) && answered)) {
                close(client.fd);
                clients.erase(clients.begin() + static_cast<long>(i));
            }
        }
        if (fds[1].revents & POLLIN) Accept(*channel);
    }
    for (const Client& client : clients) close(client.fd);
    clients.clear();
}

bool Listen(Channel& channel, const std::string& dir, std::string* error) {
    const std::string absolute = AbsolutePath(dir);
    std::string path = absolute + "/control.sock";
    if (path.size() >= kSocketPathMax) {
        std::string folder;
        if (!RuntimeFolder(&folder, error)) return false;
        path = folder + "/" + HashName(absolute);
        if (path.size() >= kSocketPathMax) {
            *error = "the runtime folder's path is too long for a socket";
            return false;
        }
        channel.dirFd = fcntl(ImageFolderFd(), F_DUPFD_CLOEXEC, 0);
        if (int err = WriteImageFile(channel.dirFd, "control.path", path + "\n")) {
            *error = "cannot write " + dir + "/control.path: " + std::strerror(err);
            return false;
        }
        channel.recordWritten = true;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());  // left by a program that was killed: the image is ours now
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
        *error = "cannot listen on " + path + ": " + std::strerror(errno);
        close(fd);
        unlink(path.c_str());
        return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) channel.socketIno = st.st_ino;
    channel.listenFd = fd;
    channel.socketPath = path;
    return true;
}

void CloseChannel(std::unique_ptr<Channel> channel) {
    if (!channel) return;
    channel->stop = true;
    if (channel->thread.joinable()) {
        char byte = 1;
        ssize_t ignored = write(channel->wake[1], &byte, 1);
        (void)ignored;
        channel->thread.join();
    }
    for (int fd : {channel->wake[0], channel->wake[1], channel->listenFd})
        if (fd >= 0) close(fd);
    // The image may have been replaced meanwhile, and another program may
    // listen at the same path: only this channel's own socket is removed.
    struct stat st {};
    if (!channel->socketPath.empty() && stat(channel->socketPath.c_str(), &st) == 0 &&
        st.st_ino == channel->socketIno && S_ISSOCK(st.st_mode))
        unlink(channel->socketPath.c_str());
    if (channel->recordWritten) unlinkat(channel->dirFd, "control.path", 0);
    if (channel->dirFd >= 0) close(channel->dirFd);
}

std::unique_ptr<Channel> OpenChannel(const std::string& dir, std::string* error) {
    auto channel = std::make_unique<Channel>();
    if (!Listen(*channel, dir, error)) {
        CloseChannel(std::move(channel));
        return nullptr;
    }
    if (pipe2(channel->wake, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        CloseChannel(std::move(channel));
        return nullptr;
    }
    channel->thread = std::thread(Run, channel.get());
    return channel;
}

void StopChannelAtExit() {
    std::unique_ptr<Channel> channel = std::move(Hold().channel);
    CloseChannel(std::move(channel));
}

// The owner's process id, as the holder wrote it; -1 when unreadable.
int OwnerOfLockFile(int fd) {
    char buf[32] = {};
    if (pread(fd, buf, sizeof buf - 1, 0) <= 0) return -1;
    long pid = std::strtol(buf, nullptr, 10);
    return pid > 0 ? static_cast<int>(pid) : -1;
}

// Asks the holder of the image to give it up ("yield"); true when it agreed.
bool AskToYield(const std::string& dir) {
    const std::string path = ChannelSocketPath(dir);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, "yield\n", 6, MSG_NOSIGNAL) == 6) {
        char c;
        while (reply.size() < 512 && recv(fd, &c, 1, 0) == 1 && c != '\n') reply += c;
    }
    close(fd);
    return reply == "ok";
}

// How long a starting program waits for a holder that agreed to yield.
constexpr auto kYieldWait = std::chrono::seconds(5);

}  // namespace

bool ClaimImage(const std::string& dir, std::string* error) {
    ImageHold& hold = Hold();
    const std::string lockPath = dir + "/control.lock";
    // The lock lives in the folder the terminal holds, whatever the path
    // leads to later.
    const int dirFd = ImageFolderFd();
    int fd = -1;
    if (int fault = StorageFaultErrno(StoragePart::Lock))
        errno = fault;
    else
        fd = openat(dirFd, "control.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // On a read-only file system nobody changes the image; an existing lock
    // is still taken (for reading, which is all flock needs), so that a
    // program started before the file system became read-only is seen.
    const bool readOnly = fd < 0 && errno == EROFS;
    if (readOnly) fd = openat(dirFd, "control.lock", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && readOnly && errno == ENOENT) {
        std::fprintf(stderr,
                     "vxplatform: %s is on a read-only file system: started without its lock; "
                     "every change to it fails\n",
                     dir.c_str());
    } else if (fd < 0) {
        // Without its lock two programs could write one image at once: an
        // image whose lock cannot be opened (another user's) does not start.
        const int why = readOnly ? EROFS : errno;
        *error = "cannot open " + lockPath + ": " + std::strerror(why) +
                 (why == EACCES ? " (the image belongs to another user, or its folder may not "
                                  "be written); the terminal does not start without its lock"
                                : "; the terminal does not start without its lock");
        return false;
    }
    bool locked = fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked && AskToYield(dir)) {
        const auto until = std::chrono::steady_clock::now() + kYieldWait;
        while (!locked && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        }
    }
    if (!locked) {
        int owner = OwnerOfLockFile(fd);
        close(fd);
        *error = dir + ": a program (pid " + std::to_string(owner) +
                 ") is running on this image; stop it first";
        return false;
    }
    std::string pid = std::to_string(getpid()) + "\n";
    if (fd >= 0 && (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0)) {
        // The lock holds all the same; only its note of the owner is missing.
    }
    hold.dir = dir;
    hold.lockFd = fd;
    static const bool atExit = (std::atexit(StopChannelAtExit), true);
    (void)atExit;
    std::string message;
    hold.channel = OpenChannel(dir, &message);
    if (!hold.channel)
        std::fprintf(stderr, "vxplatform: no control channel for %s: %s\n", dir.c_str(),
                     message.c_str());
    return true;
}

void ReleaseImage() {
    ImageHold& hold = Hold();
    hold.giveUp = nullptr;
    CloseChannel(std::move(hold.channel));
    if (hold.lockFd >= 0) close(hold.lockFd);
    hold.lockFd = -1;
    hold.dir.clear();
    HoldImageFolder(-1, {});
}

}  // namespace detail

void OfferImage(std::function<void()> giveUp) {
    std::lock_guard<std::recursive_mutex> guard(detail::Lock());
    detail::Hold().giveUp = std::move(giveUp);
}

std::string ChannelSocketPath(const std::string& dir) {
    std::string path = detail::AbsolutePath(dir) + "/control.sock";
    if (path.size() < detail::kSocketPathMax) return path;
    return detail::ReadSmallFile(dir + "/control.path");
}

int ImageOwner(const std::string& dir) {
    {
        std::lock_guard<std::recursive_mutex> guard(detail::Lock());
        const detail::ImageHold& hold = detail::Hold();
        if (!hold.dir.empty() && detail::ImageFolderFd() >= 0) {
            // The folder held, not what its path leads to now.
            struct stat a, b;
            if (fstat(detail::ImageFolderFd(), &a) == 0 && stat(dir.c_str(), &b) == 0 &&
                a.st_dev == b.st_dev && a.st_ino == b.st_ino)
                return getpid();
        }
    }
    int fd = open((dir + "/control.lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    int owner = 0;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0)
        owner = detail::OwnerOfLockFile(fd);
    else
        flock(fd, LOCK_UN);
    close(fd);
    return owner;
}

}  // namespace vxsim
