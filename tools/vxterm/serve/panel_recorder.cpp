// The panel's recording of a session as a scenario script.
#include "panel_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli.h"
#include "image_snapshot.h"
#include "platform/control.h"

namespace vxterm::panel {

namespace {

// Prefix of a placeholder kept among the script lines: the number after it is an index into
// m_pictures, and Save swaps the line for an "image" step once the picture has a file.
constexpr const char* kPicture = "@PICTURE ";

std::string Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

// A text a step line can carry to its end: one line, no comment mark, no
// space at either end (run reads the rest of the line).
bool LineText(const std::string& text) {
    // An empty text is refused too, since the step would then have nothing after its keyword and
    // symbology.
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
    for (char c : text)
        if (c == '\n' || c == '\r' || c == '#' || (c >= 0 && c < ' ' && c != '\t')) return false;
    return true;
}

// A picture's bytes, from a plain file of at most kMaxPicture bytes: another
// program names the file, and a device, a pipe or a huge file must not hold
// the panel (opened without blocking, so a pipe with no writer cannot).
bool ReadPicture(const std::string& path, std::string* bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The checks are made on the open descriptor, not on the path, so the file measured here is
    // the one read below even if the path is replaced meanwhile.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxPicture;
    if (ok) {
        bytes->resize(size_t(st.st_size));
        size_t got = 0;
        // Starts at 1 so that an empty file, for which the loop never calls read, still counts as
        // read.
        ssize_t n = 1;
        while (got < bytes->size() && (n = read(fd, &(*bytes)[got], bytes->size() - got)) > 0)
            got += size_t(n);
        bytes->resize(got);  // a file that shrank meanwhile: what it holds now
        ok = n >= 0;
    }
    close(fd);
    return ok;
}

}  // namespace

// Begins afresh: the lines and pictures of an earlier recording are dropped, saved or not.
// m_pumpFrom may stay stale, because with m_timing off nothing measures from it until a press sets
// it.
void Recorder::Start(const std::string& dir, int program, bool open, const std::string& scanKeys) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_on = true;
    m_dir = dir;
    m_pictures.clear();
    m_pictureBytes = 0;
    m_timing = false;
    m_lines = {"# recorded on the panel of " + dir + " at " + Now(),
               "# replay: vxterm run " + dir + " THIS-FILE"};
    if (program) {
        m_lines.push_back("# a program (pid " + std::to_string(program) +
                          ") owned the image: its own library calls are not in this recording,");
        m_lines.push_back(
            "# only what was done from outside (keys, pictures) and the reads it delivered");
    }
    if (!program && open) {
        m_lines.push_back("open  # the scanner was open when the recording began");
        m_lines.push_back("callback typed");
        if (!scanKeys.empty()) m_lines.push_back(scanKeys + "  # the scan keys when it began");
    }
}

bool Recorder::on() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_on;
}

// The place where the next line would go. Taken before an action, it lets Insert put the action's
// steps ahead of reads appended in the meantime.
size_t Recorder::Mark() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines.size();
}

void Recorder::Insert(size_t mark, const std::vector<std::string>& lines) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_on) return;
    // The clamp covers a mark that outlived its recording: 40 from a long one, used after Start
    // has left 2 lines, inserts at the end instead of past it.
    m_lines.insert(m_lines.begin() + long(std::min(mark, m_lines.size())), lines.begin(),
                   lines.end());
}

// Keeps the picture's bytes in memory, so the recording survives the file being changed or removed
// before Save. The file is read before the lock is taken, so a slow disk does not hold up the
// other methods. A picture that cannot be kept yields a "#" line, which leaves a trace in the
// script but shows nothing on replay.
std::string Recorder::PictureLine(const std::string& hostPath) {
    std::string bytes;
    const bool whole = ReadPicture(hostPath, &bytes);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!whole) return "# a picture was shown that is not a file of at most 4 MiB: not recorded";
    if (m_pictureBytes + bytes.size() > kMaxRecordedPictures)
        return "# a picture was shown past the 64 MiB of pictures a recording keeps: not recorded";
    m_pictureBytes += bytes.size();
    m_pictures.push_back(std::move(bytes));
    return kPicture + std::to_string(m_pictures.size() - 1);
}

bool Recorder::RoomFor(size_t bytes) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The answer holds only for the moment, as the lock is released on return; PictureLine tests
    // the same limit again when it adds the bytes. With no recording on there is always room.
    return !m_on || m_pictureBytes + bytes <= kMaxRecordedPictures;
}

// The caller holds m_mutex, as this moves m_pumpFrom.
std::string Recorder::PumpLine(long long atLeast) {
    // A pause beyond this is someone thinking, not a scan: it replays shorter.
    constexpr long long kLongestPump = 10000;
    const auto now = std::chrono::steady_clock::now();
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - m_pumpFrom).count();
    // Moved on at each pump line, so successive pauses add up to the time passed instead of each
    // counting from the press.
    m_pumpFrom = now;
    // With atLeast 200, a read after 50 ms gives "pump 200", one after 850 ms "pump 850" and one
    // after 45 s "pump 10000". atLeast must not exceed kLongestPump, or std::clamp is undefined.
    return "pump " + std::to_string(std::clamp(ms, atLeast, kLongestPump));
}

std::vector<std::string> Recorder::KeySteps(bool press, unsigned vk) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", vk);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (press) {  // nothing runs before a press that its replay must wait for
        m_timing = true;
        m_pumpFrom = std::chrono::steady_clock::now();
        return {std::string("press ") + code};
    }
    if (!m_timing) return {std::string("release ") + code};
    // A release 300 ms after the press of 0x75 gives "pump 300", then "release 0x75"; one within
    // the same millisecond still pumps for 1.
    return {PumpLine(1), std::string("release ") + code};
}

// Only builds the steps; they enter the script when passed to Insert. It must not be called with
// m_mutex held, since KeySteps and PictureLine lock it themselves and it is not recursive.
std::vector<std::string> Recorder::StepsOf(const vxsim::ChannelRequest& request) {
    using Kind = vxsim::ChannelRequest::Kind;
    switch (request.kind) {
        case Kind::Press:
        case Kind::Release:
            return KeySteps(request.kind == Kind::Press, request.code);
        case Kind::Picture:
            return {PictureLine(request.path)};
        case Kind::Show:
            if (LineText(request.text)) return {"view " + request.symbology + " " + request.text};
            return {"# " + request.symbology + " was shown with a text of " +
                    std::to_string(request.text.size()) + " bytes that a step line cannot carry"};
        case Kind::Clear:
            return {"clear-view"};
        default:
            return {};  // a question changes nothing
    }
}

void Recorder::Read(int symbology, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_on) return;
    // The scan's time until this read, and some room: a replay under load
    // must not look for the read before it can have come.
    if (m_timing) m_lines.push_back(PumpLine(200));
    if (LineText(text))
        m_lines.push_back("expect-read " +
                          (symbology >= 0 ? SymbologyName(symbology) : std::string("-")) + " " +
                          text);
    else
        m_lines.push_back("expect-read " +
                          (symbology >= 0 ? SymbologyName(symbology) : std::string("-")) +
                          " -  # a read of " + std::to_string(text.size()) +
                          " bytes that a step line cannot carry: any text");
}

std::vector<std::string> Recorder::Lines(size_t* count) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    *count = m_lines.size();
    // At most the last 500 lines are returned, while count tells the full number: of 620 lines,
    // those from index 120 on.
    const size_t from = m_lines.size() > 500 ? m_lines.size() - 500 : 0;
    return {m_lines.begin() + long(from), m_lines.end()};
}

// Writes the pictures first and the script last, so a script is written only when each picture it
// names was. A failure leaves the recording on, so Save can be tried again, though pictures
// already written stay on disk. The lock is held throughout, so reads arriving meanwhile wait.
std::string Recorder::Save(const std::string& name, std::string* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_on) {
        *error = "nothing is being recorded";
        return "";
    }
    // The name becomes a path component below, so it is checked before anything is created.
    if (!ValidSnapshotName(name)) {
        *error = "name: 1..64 letters, digits, '.', '_' or '-', not starting with '.'";
        return "";
    }
    const std::string folder = m_dir + "/recordings";
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = "cannot make " + folder + ": " + std::strerror(errno);
        return "";
    }
    // Files are made relative to this descriptor, so replacing the folder's path meanwhile does
    // not redirect them; O_NOFOLLOW refuses a symbolic link in its place.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + folder + ": " + std::strerror(errno);
        return "";
    }
    std::string text;
    bool ok = true;
    for (const std::string& line : m_lines) {
        if (line.rfind(kPicture, 0) != 0) {
            text += line + "\n";
            continue;
        }
        // The picture beside the script, named for it: "NAME/view-N.png".
        const std::string n = line.substr(std::strlen(kPicture));
        const std::string own = name + "/view-" + n + ".png";
        // Runs for each picture, so from the second one on EEXIST is the normal result.
        if (ok && mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = "cannot make " + folder + "/" + name + ": " + std::strerror(errno);
            ok = false;
        }
        const int sub =
            ok ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        // errno is copied before close can change it. After an earlier failure sub is -1 and this
        // value means nothing, which is why the test below asks for ok first and keeps the first
        // error.
        const int err = sub < 0 ? errno
                                : vxsim::WriteImageFileIn(sub, "view-" + n + ".png",
                                                          m_pictures[std::stoul(n)], 0644);
        if (sub >= 0) close(sub);
        if (ok && err) {
            *error = "cannot keep " + own + ": " + std::strerror(err);
            ok = false;
        }
        text += "image " + own + "\n";
    }
    if (ok) {
        if (const int err = vxsim::WriteImageFileIn(fd, name + ".txt", text, 0644)) {
            *error = "cannot write " + folder + "/" + name + ".txt: " + std::strerror(err);
            ok = false;
        }
    }
    close(fd);
    if (!ok) return "";
    // Ends the recording only once the script is written; the lines stay readable through Lines
    // until the next Start.
    m_on = false;
    return folder + "/" + name + ".txt";
}

}  // namespace vxterm::panel
