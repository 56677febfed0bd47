// A recording of what is done on the panel, kept as a vxterm run scenario:
// the library calls of a session the panel hosts, the keys, pictures and
// symbology changes, and the reads as expectations ("expect-read"). Saved in
// the image's recordings/ folder (pictures beside it), it passes run's check
// and replays the session.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace vxterm::panel {

class Recorder {
public:
    // Starts a recording (dropping one not saved); `program` is the process
    // id of a program that owns the image (0: the panel hosts the library),
    // `open` whether the panel's scanner is open now.
    void Start(const std::string& dir, int program, bool open);
    bool on() const;
    // Where the lines of an action go that has not ended yet: reads it
    // delivers while it runs come after it.
    size_t Mark() const;
    // Step lines ("press 0xD0") or comments ("# ..."), at the mark, while on.
    void Insert(size_t mark, const std::vector<std::string>& lines);
    // The line that puts a picture in view ("image NAME/view-N.png" once
    // saved): the picture is copied beside the scenario when it is saved.
    std::string PictureLine(const std::string& hostPath);
    // A read the terminal delivered: its symbology id (-1: unknown) and text.
    void Read(int symbology, const std::string& text);
    // Ends the recording and writes DIR/recordings/NAME.txt (and its
    // pictures in DIR/recordings/NAME/); answers the scenario's path, or ""
    // with *error.
    std::string Save(const std::string& name, std::string* error);
    // The lines so far (the last 500), and how many there are.
    std::vector<std::string> Lines(size_t* count) const;

private:
    mutable std::mutex m_mutex;
    bool m_on = false;
    std::string m_dir;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_pictures;  // host paths, "@PICTURE n" in m_lines
};

}  // namespace vxterm::panel
