// The C control interface (vxsim.h) over the C++ one.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/channel.h"
#include "platform/control.h"
#include "platform/vxsim.h"

namespace {

// One message per thread: a failed start is reported only to the thread that made the call.
thread_local std::string t_lastError;

// Returns the full length without the terminator, even when the copy is cut or buf is null, so a
// caller can ask first and then allocate one byte more. "hello" with size 4 stores "hel" and
// returns 5.
size_t CopyOut(const std::string& text, char* buf, size_t size) {
    if (buf && size > 0) {
        const size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buf, text.data(), n);
        buf[n] = '\0';
    }
    return text.size();
}

}  // namespace

extern "C" {

int vxsim_start_terminal(const char* dir) {
    t_lastError.clear();
    if (!dir || !*dir) {
        t_lastError = "no image folder given";
        return 0;
    }
    return vxsim::StartTerminal(dir, &t_lastError) ? 1 : 0;
}

void vxsim_stop_terminal(void) {
    vxsim::EndProcess();
    vxsim::StopTerminal();
}

// The pointer leads into this thread's string, so copy the text before the thread calls
// vxsim_start_terminal again.
const char* vxsim_last_error(void) { return t_lastError.c_str(); }

size_t vxsim_terminal_dir(char* buf, size_t size) {
    return CopyOut(vxsim::TerminalDir(), buf, size);
}

int vxsim_press_key(UINT vk) { return vxsim::PressKey(vk) ? 1 : 0; }

int vxsim_release_key(UINT vk) { return vxsim::ReleaseKey(vk) ? 1 : 0; }

int vxsim_show_picture(const char* path) {
    if (!path || !vxsim::IsPngPicture(path)) return 0;
    vxsim::ViewEntry entry;
    entry.kind = vxsim::ViewEntry::Kind::Image;
    entry.imagePath = path;
    vxsim::PutInView(entry);
    return 1;
}

int vxsim_show(const char* symbology, const char* text) {
    // An unknown name returns 0 before anything is put in the view.
    if (!symbology || !vxsim::IsSymbologyName(symbology)) return 0;
    vxsim::ViewEntry entry;
    entry.kind = vxsim::ViewEntry::Kind::Symbology;
    entry.symbology = symbology;
    entry.text = vxsim::ToUtf16(text ? text : "");
    vxsim::PutInView(entry);
    return 1;
}

void vxsim_clear_view(void) { vxsim::ClearView(); }

// The text is built anew on each call, so entries added between a call for the length and the call
// that copies can make it longer.
size_t vxsim_journal(char* buf, size_t size) {
    std::string text;
    for (const vxsim::JournalEntry& entry : vxsim::Journal())
        text += vxsim::FormatJournalEntry(entry) + "\n";
    return CopyOut(text, buf, size);
}

size_t vxsim_console(char* buf, size_t size) {
    return CopyOut(vxsim::ToUtf8(vxsim::ConsoleText()), buf, size);
}

size_t vxsim_message_boxes(char* buf, size_t size) {
    std::string text;
    // Each line without its newline is what ParseMessageBoxEntry reads back.
    for (const vxsim::MessageBoxEntry& box : vxsim::MessageBoxLog())
        text += vxsim::FormatMessageBoxEntry(box) + "\n";
    return CopyOut(text, buf, size);
}

void vxsim_clear_logs(void) {
    vxsim::ClearJournal();
    vxsim::ClearConsole();
    vxsim::ClearMessageBoxes();
}

}  // extern "C"
