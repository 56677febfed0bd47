// Following one of an image's logs (DIR/logs/NAME.log) as the platform
// writes it, the one way every reader of the logs does: vxterm exec, the live
// verbs and the panel.
//
// The platform writes each line whole with one write(2); at its size cap it
// renames NAME.log to NAME.log.1 and starts a new NAME.log, and clearing a log
// truncates it. A follower keeps the file it reads open (so that its inode
// stays its own) with the offset it read to: when NAME.log is another file
// than that one, it first finishes the one it read (rotated to NAME.log.1, or
// removed) and then reads the new one from its start; when the file it reads
// became shorter than its offset, it was truncated, and reading starts again
// at its start.
//
// Thread-safety: a follower is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vxterm {

class LogFollower {
public:
    // Follows the log at path (a host path, "DIR/logs/console.log"). The first
    // Poll reads it from its start unless SkipToEnd or ShowRecent said otherwise.
    explicit LogFollower(std::string path);
    ~LogFollower();
    LogFollower(LogFollower&& other) noexcept;
    LogFollower& operator=(LogFollower&&) = delete;
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    // Only what the log gains from now on (a log not there yet is read from
    // its start once it is made).
    void SkipToEnd();
    // The first Poll starts with the log's last `bytes` bytes, from the first
    // whole line among them (a log not there yet is read from its start).
    void ShowRecent(uint64_t bytes);
    // Cuts a line longer than this (a log without line ends must not grow the
    // reader); 0, the default, cuts none.
    void SetMaxLine(size_t bytes) { m_maxLine = bytes; }

    // Hands every whole line the log gained since the last Poll, without its
    // '\n', to `line`, in order; answers how many. The end of a rotated file
    // counts as a line end.
    size_t Poll(const std::function<void(const std::string&)>& line);
    // The same, collected.
    std::vector<std::string> Poll();

    const std::string& path() const { return m_path; }

private:
    enum class Start { FromStart, Recent, Following };
    // Hands on the lines of bytes, read at m_offset; with `whole` (the end of
    // a rotated file), a partial line at their end is handed on too.
    size_t Take(const std::string& bytes, bool whole,
                const std::function<void(const std::string&)>& line);

    std::string m_path;
    Start m_start = Start::FromStart;
    uint64_t m_recent = 0;
    int m_fd = -1;  // the file followed; -1: none yet
    uint64_t m_offset = 0;
    bool m_skipPartial = false;  // the next bytes end a line begun before the reader started
    size_t m_maxLine = 0;
    std::string m_partial;
};

}  // namespace vxterm
