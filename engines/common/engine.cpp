// One engine library's state and the behaviour behind its entries.
#include "engine.h"

#include <cstring>

#include "engine_api.h"
#include "image_reads.h"
#include "platform/control.h"

namespace vxengine {
namespace {

// Entry arguments are journaled as 64-bit integers, so an address is first turned into the integer
// of its own size and then widened.
int64_t Widen(const void* pointer) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer));
}

}  // namespace

Engine::Engine(const char* libraryFile, const EngineTable& table)
    : m_libraryFile(libraryFile), m_table(table) {
    // A fresh engine decodes every symbology it knows.
    if (table.RecordBased()) {
        // The record then keeps this length, as long as SetRecord is given wordCount words. The
        // code map stays empty here, so SetCode and GetCode answer -1 on a record-based engine.
        m_words.assign(table.wordCount, 1);
    } else {
        // The set of known codes is fixed here: later calls change flags but add no keys, which is
        // how SetCode and GetCode can tell an unknown code.
        for (size_t i = 0; i < table.codeCount; ++i) m_codeFlags[table.codes[i].code] = 1;
    }
}

Engine::~Engine() = default;

// Hands result back unchanged, so that an entry can journal and return in one statement. The
// caller must already hold m_mutex, because m_record is shared by all entries.
int Engine::Journal(const char* entry, std::initializer_list<int64_t> args, int result,
                    const DWORD* words, size_t count) const {
    // With the journal off an entry builds no record: it allocates nothing
    // and takes no lock beyond the engine's own.
    if (!vxsim::CurrentEngineSwitches().journal) return result;
    // Every entry holds the engine's lock: the record's strings and lists
    // keep their storage from call to call.
    vxsim::JournalEntry& record = m_record;
    if (record.library.empty()) record.library.assign(m_libraryFile);  // the same every call
    record.entry.assign(entry);
    record.args.assign(args.begin(), args.end());
    // The record is reused, so without the clear the words of an earlier SetRecord would show up
    // in the next entry's record.
    if (words)
        record.words.assign(words, words + count);
    else
        record.words.clear();
    record.result = result;
    vxsim::JournalCall(record);
    return result;
}

int Engine::Open(const char* entry, DWORD arg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = vxsim::CurrentEngineSwitches().openResult;
    // Any other answer leaves m_open as it was: an engine that is already open stays open when a
    // second Open is refused.
    if (result == 1) m_open = true;
    return Journal(entry, {arg}, result);
}

int Engine::Close(const char* entry, DWORD arg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Window, time-out, sounds and symbology flags are kept, so a later Open continues with the
    // same settings.
    m_open = false;
    m_scanning = false;
    return Journal(entry, {arg}, 1);
}

int Engine::SetWindow(const char* entry, HWND hwnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = -1;
    if (hwnd != nullptr) {
        m_window = hwnd;
        result = 1;
    }
    return Journal(entry, {Widen(hwnd)}, result);
}

// Record-based engines look the symbology up by name and ignore code; code-based engines do the
// reverse. The defaults differ too: a name without a word counts as on, a code without a flag as
// off.
bool Engine::SwitchedOn(const char* name, int code) const {
    if (m_table.RecordBased()) {
        // A symbology without a record word cannot be switched off.
        int word = m_table.Word(name);
        return word < 0 || m_words[word] != 0;
    }
    auto flag = m_codeFlags.find(code);
    return flag != m_codeFlags.end() && flag->second != 0;
}

void Engine::AddNamedRead(const std::string& symbology, const std::u16string& text,
                          std::vector<Read>* reads) const {
    int code = m_table.ReadCode(symbology.c_str());
    // The negative code must be dropped before the cast to the unsigned WPARAM below, which would
    // turn it into a huge value.
    if (code < 0 || !SwitchedOn(symbology.c_str(), code)) return;
    reads->push_back({static_cast<WPARAM>(code), text});
}

// Works in two steps under one lock: it gathers the reads in the order of the view, then journals
// the call and posts them. SetWindow and the flag setters wait meanwhile, so one scan sees one set
// of settings.
int Engine::ScanStart(const char* entry, DWORD arg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open) return Journal(entry, {arg}, -1);
    m_scanning = true;
    std::vector<Read> reads;
    // The time-out bounds the scan: pictures not decoded by then are not read.
    const DWORD started = GetTickCount();
    for (const vxsim::ViewEntry& barcode : vxsim::View()) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. The test runs only between entries, so with a limit of 3000 a picture begun
        // at 2900 ms that takes 500 ms still counts, and the next entry is not looked at. A limit
        // of zero or less means no limit.
        if (m_timeOut > 0 && GetTickCount() - started >= static_cast<DWORD>(m_timeOut)) break;
        switch (barcode.kind) {
            case vxsim::ViewEntry::Kind::RawCode:
                // A raw code skips the symbology table and the on/off flags, so it is posted even
                // when everything is switched off.
                reads.push_back({static_cast<WPARAM>(barcode.rawCode), barcode.text});
                break;
            case vxsim::ViewEntry::Kind::Symbology:
                AddNamedRead(barcode.symbology, barcode.text, &reads);
                break;
            // An unreadable picture gets its own journal record, ahead of the one for ScanStart
            // itself, and the scan goes on with the next entry.
            case vxsim::ViewEntry::Kind::Image: {
                std::string unreadable;
                const std::vector<DecodedRead> decodedReads =
                    DecodeImage(barcode.imagePath, &unreadable);
                // A picture that cannot be read holds no barcode the engine
                // could see; the journal keeps why.
                if (!unreadable.empty())
                    Journal(("unreadable picture " + unreadable).c_str(), {}, -1);
                for (const DecodedRead& decoded : decodedReads) {
                    if (m_table.linearOnly && !decoded.linear) continue;
                    // The first name the engine has a code for settles the barcode, even if that
                    // symbology is switched off. With names A and B both known and A off, nothing
                    // is read; B is not tried. One barcode thus gives at most one read.
                    for (const std::string& symbology : decoded.symbologies) {
                        if (m_table.ReadCode(symbology.c_str()) < 0) continue;
                        AddNamedRead(symbology, decoded.text, &reads);
                        break;
                    }
                }
                break;
            }
        }
    }
    Journal(entry, {arg}, 1);
    // Without a window the reads have nowhere to go.
    if (m_window != nullptr) {
        for (const Read& read : reads) {
            vxsim::PostTextMessage(m_window, WM_QZSCANNER_READBARCODE, read.code, read.text);
        }
    }
    // Also the answer when nothing was read or no window is set; only a closed engine gives -1.
    return 1;
}

int Engine::ScanStop(const char* entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scanning = false;
    return Journal(entry, {}, 1);
}

int Engine::SetReceiveType(const char* entry, DWORD type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receiveType = type;
    return Journal(entry, {type}, 1);
}

int Engine::SetTimeOut(const char* entry, INT_PTR ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept without a range check; zero or a negative value lifts the limit in ScanStart.
    m_timeOut = ms;
    return Journal(entry, {ms}, 1);
}

int Engine::GetTimeOut(const char* entry, INT_PTR address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = -1;
    if (address != 0) {
        *reinterpret_cast<int32_t*>(address) = static_cast<int32_t>(m_timeOut);
        result = 1;
    }
    return Journal(entry, {address}, result);
}

int Engine::SetSoundType(const char* entry, INT_PTR first, INT_PTR second) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_soundType[0] = first;
    m_soundType[1] = second;
    return Journal(entry, {first, second}, 1);
}

int Engine::GetSoundType(const char* entry, INT_PTR firstAddress, INT_PTR secondAddress) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = -1;
    if (firstAddress != 0)
        *reinterpret_cast<int32_t*>(firstAddress) = static_cast<int32_t>(m_soundType[0]);
    if (secondAddress != 0)
        *reinterpret_cast<int32_t*>(secondAddress) = static_cast<int32_t>(m_soundType[1]);
    if (firstAddress != 0 || secondAddress != 0) result = 1;
    return Journal(entry, {firstAddress, secondAddress}, result);
}

int Engine::SetSoundPath(const char* entry, INT_PTR kind, INT_PTR path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = -1;
    if (path != 0) {
        // Read at most kSoundPathMax characters: an unterminated or too long
        // path is refused rather than read past.
        const char16_t* text = reinterpret_cast<const char16_t*>(path);
        size_t length = 0;
        while (length < kSoundPathMax && text[length] != 0) ++length;
        // Reaching the maximum means no terminator was found. With MAX_PATH at 260, 259 characters
        // are accepted and 260 refused, and a refused path leaves the kind's earlier one in place.
        if (length < kSoundPathMax) {
            m_soundPaths[kind].assign(text, length);  // reuses the kind's buffer
            result = 1;
        }
    }
    return Journal(entry, {kind, path}, result);
}

int Engine::GetSoundPath(const char* entry, INT_PTR kind, INT_PTR buffer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = -1;
    if (buffer != 0) {
        // Looked up with find, since indexing the map would add an empty path for every kind
        // merely asked about.
        auto found = m_soundPaths.find(kind);
        const std::u16string* path = found == m_soundPaths.end() ? nullptr : &found->second;
        // The copy below includes the terminator. It fits a buffer of kSoundPathMax characters
        // because SetSoundPath stores only shorter paths.
        WCHAR* out = reinterpret_cast<WCHAR*>(buffer);
        if (path)
            std::memcpy(out, path->c_str(), (path->size() + 1) * sizeof(WCHAR));
        else
            out[0] = 0;
        result = 1;
    }
    return Journal(entry, {kind, buffer}, result);
}

int Engine::SetCode(const char* entry, int code, int flag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = -1;
    auto found = m_codeFlags.find(code);
    if (found != m_codeFlags.end()) {
        found->second = flag;
        result = 1;
    }
    return Journal(entry, {code, flag}, result);
}

int Engine::GetCode(const char* entry, int code, int* state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = -1;
    auto found = m_codeFlags.find(code);
    // On -1 nothing is written through state.
    if (found != m_codeFlags.end() && state != nullptr) {
        *state = found->second;
        result = 1;
    }
    return Journal(entry, {code, Widen(state)}, result);
}

int Engine::SetAll(const char* entry, bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only one of the two containers holds anything, depending on the kind of engine, so running
    // both loops serves either kind.
    for (auto& flag : m_codeFlags) flag.second = on ? 1 : 0;
    for (DWORD& word : m_words) word = on ? 1 : 0;
    return Journal(entry, {}, 1);
}

int Engine::SetAllByArg(const char* entry, int enable) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = -1;
    if (enable == 0 || enable == 1) {
        for (auto& flag : m_codeFlags) flag.second = enable;
        for (DWORD& word : m_words) word = static_cast<DWORD>(enable);
        result = 1;
    }
    return Journal(entry, {enable}, result);
}

int Engine::SetRecord(const char* entry, const DWORD* words, size_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // count must equal the table's wordCount, because SwitchedOn and GetRecord index and copy
    // without checking the length. The entry macro derives it from the record type, such as 188 /
    // 4 = 47 words.
    m_words.assign(words, words + count);  // the record's size: no new storage
    return Journal(entry, {}, 1, words, count);
}

int Engine::GetRecord(const char* entry, DWORD* words, size_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both cases return before the copy, so the caller's record keeps whatever it held.
    if (words == nullptr || vxsim::CurrentEngineSwitches().recordUnfilled) {
        return Journal(entry, {Widen(words)}, -1);
    }
    std::memcpy(words, m_words.data(), count * sizeof(DWORD));
    return Journal(entry, {Widen(words)}, 1, m_words.data(), m_words.size());
}

}  // namespace vxengine
