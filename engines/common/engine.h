// The state and behaviour one engine library keeps: open, window, receive
// type, time-out, sound settings and symbology flags (per code or as a flag
// record). Every entry call is journaled while the terminal's journal is on.
// The entries of all six engine libraries forward here; each library has one
// Engine object.
//
// Thread-safety: entries may be called from any thread; one lock per engine,
// the only lock an entry takes while the journal is off (the terminal's
// switches are read without one). Apart from ScanStart, which posts its
// reads, and the first sound path of a kind, an entry then allocates nothing;
// with the journal on, the record it hands to the terminal is built in the
// same storage every call.
#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/control_logs.h"
#include "platform/windows.h"
#include "symbology_tables.h"

namespace vxengine {

// A sound file path holds at most MAX_PATH characters with its terminator.
constexpr size_t kSoundPathMax = MAX_PATH;

class Engine {
public:
    Engine(const char* libraryFile, const EngineTable& table);
    // Defined with the rest of the engine, so that no library's own source
    // instantiates (and exports) the standard containers' code.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Open answers what the terminal's profile sets (1 opens the engine).
    int Open(const char* entry, DWORD arg);
    int Close(const char* entry, DWORD arg);
    // A null window is refused (-1) and the previous one stays.
    int SetWindow(const char* entry, HWND hwnd);
    // Posts one read per barcode in the terminal's view to the window; -1
    // while the engine is not open.
    int ScanStart(const char* entry, DWORD arg);
    int ScanStop(const char* entry);
    int SetReceiveType(const char* entry, DWORD type);
    int SetTimeOut(const char* entry, INT_PTR ms);
    // address: a 32-bit integer that receives the time-out; null gives -1.
    int GetTimeOut(const char* entry, INT_PTR address);
    int SetSoundType(const char* entry, INT_PTR first, INT_PTR second);
    // Each non-null address receives its sound type value; both null give -1.
    int GetSoundType(const char* entry, INT_PTR firstAddress, INT_PTR secondAddress);
    // path: a zero-terminated UTF-16 path of fewer than kSoundPathMax
    // characters, kept for that kind of sound; null or longer gives -1.
    int SetSoundPath(const char* entry, INT_PTR kind, INT_PTR path);
    // buffer: kSoundPathMax characters that receive the kind's path ("" when
    // none was set); null gives -1.
    int GetSoundPath(const char* entry, INT_PTR kind, INT_PTR buffer);

    // Code-based engines: a code the engine does not know gives -1. The flag
    // is kept as given (non-zero is on) and reported back as given.
    int SetCode(const char* entry, int code, int flag);
    int GetCode(const char* entry, int code, int* state);
    // Every symbology on or off.
    int SetAll(const char* entry, bool on);
    // 1 all on, 0 all off; any other value gives -1 and changes nothing.
    int SetAllByArg(const char* entry, int enable);

    // Record-based engines: the whole flag record. The query fills the record
    // (or, under the terminal's fault, leaves it unfilled and answers -1).
    int SetRecord(const char* entry, const DWORD* words, size_t count);
    int GetRecord(const char* entry, DWORD* words, size_t count);

private:
    struct Read {
        WPARAM code;
        std::u16string text;
    };
    // Records the call when the terminal's journal is on; answers result.
    int Journal(const char* entry, std::initializer_list<int64_t> args, int result,
                const DWORD* words = nullptr, size_t count = 0) const;
    // Adds the read of a named symbology when the engine has a code for it and
    // it is switched on.
    void AddNamedRead(const std::string& symbology, const std::u16string& text,
                      std::vector<Read>* reads) const;
    bool SwitchedOn(const char* name, int code) const;

    const char* m_libraryFile;
    const EngineTable& m_table;
    std::mutex m_mutex;
    bool m_open = false;
    bool m_scanning = false;
    HWND m_window = nullptr;
    DWORD m_receiveType = 0;
    INT_PTR m_timeOut = 3000;
    INT_PTR m_soundType[2] = {0, 0};
    std::map<INT_PTR, std::u16string> m_soundPaths;
    std::map<int, int> m_codeFlags;        // code-based engines: flag per code
    std::vector<DWORD> m_words;            // record-based engines: the flag record
    mutable vxsim::JournalEntry m_record;  // the journal's record, under m_mutex
};

}  // namespace vxengine
