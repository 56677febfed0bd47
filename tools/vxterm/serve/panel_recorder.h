// A recording of what is done on the panel, kept as a vxterm run scenario:
// the library calls of a session the panel hosts, the keys, pictures and
// symbology changes, and the reads as expectations ("expect-read"). Saved in
// the image's recordings/ folder (pictures beside it), it passes run's check
// and replays the session.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/channel.h"

namespace vxterm::panel {

// The largest picture the panel takes, and the most a recording keeps of
// its pictures' bytes until it is saved.
constexpr size_t kMaxPicture = 4 << 20;
constexpr size_t kMaxRecordedPictures = 64 << 20;

class Recorder {
public:
    // Starts a recording (dropping one not saved); `program` is the process
    // id of a program that owns the image (0: the panel hosts the library),
    // `open` whether the panel's scanner is open now and `scanKeys` the step
    // that assigns the scan keys registered now ("" for none), which a
    // replay's open alone would not register.
    void Start(const std::string& dir, int program, bool open, const std::string& scanKeys = "");
    bool on() const;
    // Where the lines of an action go that has not ended yet: reads it
    // delivers while it runs come after it.
    size_t Mark() const;
    // Step lines ("press 0xD0") or comments ("# ..."), at the mark, while on.
    void Insert(size_t mark, const std::vector<std::string>& lines);
    // The line that puts a picture in view ("image NAME/view-N.png" once
    // saved): the picture's bytes are taken now and written beside the
    // scenario when it is saved, so a file changed or removed since does
    // not change the recording. A picture that is not a plain file of at
    // most kMaxPicture bytes, or past kMaxRecordedPictures, is recorded as a
    // comment that says so.
    std::string PictureLine(const std::string& hostPath);
    // Whether a picture of that many bytes can be kept (always, when not
    // recording).
    bool RoomFor(size_t bytes) const;
    // The steps of a key pressed or released now. The time a key was held
    // and the time until each read are recorded as pumps, so that a scan
    // lasts as long on replay as it did here, on a real clock as on a
    // virtual one.
    std::vector<std::string> KeySteps(bool press, unsigned vk);
    // The steps of an action the terminal's control channel carried out for
    // another program (a live verb: a key, a picture, a barcode shown, the
    // view emptied).
    std::vector<std::string> StepsOf(const vxsim::ChannelRequest& request);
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
    std::vector<std::string> m_pictures;  // their bytes, "@PICTURE n" in m_lines
    size_t m_pictureBytes = 0;
    // Once a key has been pressed: the time of the last key or read, from
    // which the next release or read pumps on replay.
    bool m_timing = false;
    std::chrono::steady_clock::time_point m_pumpFrom;
    std::string PumpLine(long long atLeast);  // "pump MS" since m_pumpFrom; under m_mutex
};

}  // namespace vxterm::panel
