// The one follower of an image's logs: (inode, offset), a rotated file
// finished before the new one, a truncated one read again from its start.
#include "log_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vxterm {

namespace {

// The file at path opened for reading, or -1.
int OpenLog(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

bool Stat(int fd, struct stat* st) { return fd >= 0 && fstat(fd, st) == 0; }

// The bytes of the file from offset to its end as it is now.
std::string ReadRest(int fd, uint64_t offset) {
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, off_t(offset + bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, size_t(n));
    }
    return bytes;
}

}  // namespace

LogFollower::LogFollower(std::string path) : m_path(std::move(path)) {}

LogFollower::~LogFollower() {
    if (m_fd >= 0) close(m_fd);
}

LogFollower::LogFollower(LogFollower&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_start(other.m_start),
      m_recent(other.m_recent),
      m_fd(std::exchange(other.m_fd, -1)),
      m_offset(other.m_offset),
      m_skipPartial(other.m_skipPartial),
      m_maxLine(other.m_maxLine),
      m_partial(std::move(other.m_partial)) {}

void LogFollower::SkipToEnd() {
    if (m_fd >= 0) close(m_fd);
    m_fd = OpenLog(m_path);
    struct stat st {};
    m_offset = Stat(m_fd, &st) ? uint64_t(st.st_size) : 0;
    m_start = Start::Following;
    m_skipPartial = false;
    m_partial.clear();
}

void LogFollower::ShowRecent(uint64_t bytes) {
    m_start = Start::Recent;
    m_recent = bytes;
}

std::vector<std::string> LogFollower::Poll() {
    std::vector<std::string> lines;
    Poll([&](const std::string& text) { lines.push_back(text); });
    return lines;
}

size_t LogFollower::Poll(const std::function<void(const std::string&)>& line) {
    int fd = OpenLog(m_path);
    struct stat now {};
    if (!Stat(fd, &now) && fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (m_start != Start::Following) {
        // The first look: a log not there yet is read from its start once made.
        m_offset = 0;
        m_skipPartial = false;
        if (m_start == Start::Recent && fd >= 0 && uint64_t(now.st_size) > m_recent) {
            // From the byte before the last ones: when it ends a line, the
            // first of them is whole.
            m_offset = uint64_t(now.st_size) - m_recent - 1;
            m_skipPartial = true;
        }
        m_start = Start::Following;
        m_fd = fd;
        fd = -1;
    }
    size_t count = 0;
    struct stat held {};
    if (Stat(m_fd, &held)) {
        if (fd < 0 || (now.st_ino == held.st_ino && now.st_dev == held.st_dev)) {
            if (fd >= 0) close(fd);
            if (uint64_t(held.st_size) < m_offset) {
                // Cleared (truncated): what it holds now is new.
                m_partial.clear();
                m_skipPartial = false;
                m_offset = 0;
            }
            // With no NAME.log now, the file read was rotated and no new one
            // made yet: it may still gain the lines of a writer that has it open.
            return Take(ReadRest(m_fd, m_offset), false, line);
        }
        // NAME.log is another file: the one read was rotated (or removed);
        // its rest comes first.
        count += Take(ReadRest(m_fd, m_offset), true, line);
    }
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
    m_offset = 0;
    m_partial.clear();
    m_skipPartial = false;
    if (m_fd < 0) return count;
    return count + Take(ReadRest(m_fd, m_offset), false, line);
}

size_t LogFollower::Take(const std::string& bytes, bool whole,
                         const std::function<void(const std::string&)>& line) {
    m_offset += bytes.size();
    size_t count = 0, begin = 0;
    if (m_skipPartial) {
        const size_t nl = bytes.find('\n');
        if (nl == std::string::npos) return 0;
        m_skipPartial = false;
        begin = nl + 1;
    }
    while (begin < bytes.size()) {
        const size_t nl = bytes.find('\n', begin);
        if (nl == std::string::npos) {
            m_partial.append(bytes, begin, std::string::npos);
            if (m_maxLine != 0 && m_partial.size() > m_maxLine) {
                m_partial.resize(m_maxLine);
                line(m_partial);
                ++count;
                m_partial.clear();
            }
            break;
        }
        std::string text = std::move(m_partial);
        m_partial.clear();
        text.append(bytes, begin, nl - begin);
        if (m_maxLine != 0 && text.size() > m_maxLine) text.resize(m_maxLine);
        line(text);
        ++count;
        begin = nl + 1;
    }
    if (whole && !m_partial.empty()) {
        line(m_partial);
        ++count;
        m_partial.clear();
    }
    return count;
}

}  // namespace vxterm
