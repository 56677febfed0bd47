// The HKEY_LOCAL_MACHINE hive in memory, and its REGEDIT4 text form
// (registry.reg): keys and values in hive order, values byte for byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "key_pool.h"
#include "platform/types.h"

namespace vxsim::detail {

// A value's bytes, used as a std::vector<BYTE> is. Most values are short (a
// dword, a short string): up to kInline bytes stand inside the value itself
// and longer data on the heap, so that a hive of small values is loaded and
// freed without an allocation for each value's data.
class ValueBytes {
public:
    static constexpr size_t kInline = 16;
    ValueBytes() = default;
    ValueBytes(const BYTE* first, const BYTE* last) { assign(first, last); }
    ValueBytes(std::initializer_list<BYTE> bytes) { assign(bytes.begin(), bytes.end()); }
    ValueBytes(const std::vector<BYTE>& bytes) {
        assign(bytes.data(), bytes.data() + bytes.size());
    }
    ValueBytes(const ValueBytes& other) { assign(other.begin(), other.end()); }
    ValueBytes(ValueBytes&& other) noexcept { Take(&other); }
    ValueBytes& operator=(const ValueBytes& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    ValueBytes& operator=(ValueBytes&& other) noexcept {
        if (this != &other) {
            Release();
            Take(&other);
        }
        return *this;
    }
    ~ValueBytes() { Release(); }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    BYTE* data() { return OnHeap() ? m_heap.bytes : m_inline; }
    const BYTE* data() const { return OnHeap() ? m_heap.bytes : m_inline; }
    BYTE* begin() { return data(); }
    BYTE* end() { return data() + m_size; }
    const BYTE* begin() const { return data(); }
    const BYTE* end() const { return data() + m_size; }
    BYTE& operator[](size_t i) { return data()[i]; }
    const BYTE& operator[](size_t i) const { return data()[i]; }

    void clear() {
        Release();
        m_size = 0;
    }
    // Added bytes are zero.
    void resize(size_t size);
    // The range may lie in these bytes themselves. A short range into short
    // bytes (most values) is copied in line.
    void assign(const BYTE* first, const BYTE* last) {
        const size_t size = static_cast<size_t>(last - first);
        if (OnHeap() || size > kInline) return AssignLong(first, size);
        // Front to back: a range inside m_inline starts at or after it.
        for (size_t i = 0; i < size; ++i) m_inline[i] = first[i];
        m_size = size;
    }
    void push_back(BYTE byte) {
        if (m_size < kInline) {
            m_inline[m_size++] = byte;
            return;
        }
        resize(m_size + 1);
        m_heap.bytes[m_size - 1] = byte;
    }

    friend bool operator==(const ValueBytes& a, const ValueBytes& b) {
        return Same(a.data(), a.size(), b.data(), b.size());
    }
    friend bool operator==(const ValueBytes& a, const std::vector<BYTE>& b) {
        return Same(a.data(), a.size(), b.data(), b.size());
    }
    friend bool operator==(const std::vector<BYTE>& a, const ValueBytes& b) { return b == a; }
    friend bool operator!=(const ValueBytes& a, const ValueBytes& b) { return !(a == b); }
    friend bool operator!=(const ValueBytes& a, const std::vector<BYTE>& b) { return !(a == b); }
    friend bool operator!=(const std::vector<BYTE>& a, const ValueBytes& b) { return !(b == a); }

private:
    // The bytes are on the heap exactly when there are more than kInline.
    bool OnHeap() const { return m_size > kInline; }
    void AssignLong(const BYTE* first, size_t size);
    void Release() {
        if (OnHeap()) delete[] m_heap.bytes;
    }
    // Takes other's bytes, leaving it empty; this holds none. The inline
    // bytes or the heap's pointer are copied alike, as one fixed-size block.
    void Take(ValueBytes* other) {
        m_size = other->m_size;
        std::memcpy(m_inline, other->m_inline, kInline);
        other->m_size = 0;
    }
    static bool Same(const BYTE* a, size_t aSize, const BYTE* b, size_t bSize) {
        return aSize == bSize && (aSize == 0 || std::memcmp(a, b, aSize) == 0);
    }
    struct Heap {
        BYTE* bytes;
        size_t capacity;
    };
    union {
        BYTE m_inline[kInline];
        Heap m_heap;
    };
    static_assert(sizeof(Heap) <= kInline, "Take copies the heap's pointer as inline bytes");
    size_t m_size = 0;
};

struct RegValue {
    RegValue() = default;
    RegValue(std::u16string name, DWORD type, ValueBytes data)
        : name(std::move(name)), type(type), data(std::move(data)) {}
    // Named by ASCII text, widened as the name is made (a hive's loader
    // names most values so).
    explicit RegValue(std::string_view asciiName) : name(asciiName.begin(), asciiName.end()) {}

    std::u16string name;  // "" is the key's default value
    DWORD type = 0;
    ValueBytes data;
};

// Places in a list of named entries (a key's sub-keys or values), found by
// name case-insensitively. A look-up folds and hashes the name in place and
// allocates nothing; a short list is searched straight through instead, and
// a long one through open-addressed slots of (hash, place), which keep the
// hashes so that growing or closing up after a removal touches no name.
class NameIndex {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    // nameAt(i) is the name of entry i of the count entries.
    template <class NameAt>
    size_t Find(std::u16string_view name, size_t count, const NameAt& nameAt) const {
        return Find(name, Hashed() ? Hash(name) : 0, count, nameAt);
    }
    // Whether look-ups go through hashes: a caller that looks a name up and
    // then adds it hashes it once, and passes the hash to both.
    bool Hashed() const { return !m_slots.empty(); }
    template <class NameAt>
    size_t Find(std::u16string_view name, uint32_t hash, size_t count, const NameAt& nameAt) const {
        if (m_slots.empty()) return Scan(name, count, nameAt);
        const size_t mask = m_slots.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            const Slot& slot = m_slots[s];
            if (slot.at == kEmpty) return kNone;
            if (slot.hash == hash && SameName(nameAt(slot.at), name)) return slot.at;
        }
    }
    // Records the entry just appended as the last of count (hash: its name's
    // hash, when Hashed() held before it was appended).
    template <class NameAt>
    void Added(size_t count, const NameAt& nameAt, uint32_t hash) {
        if (m_slots.empty() && count <= kScanned) return;
        if (m_slots.empty()) {
            Fill(SlotsOf(count, nameAt), count);
            return;
        }
        const Slot slot{hash, static_cast<uint32_t>(count - 1)};
        if (count * 2 > m_slots.size()) {
            std::vector<Slot> all = Taken();
            all.push_back(slot);
            Fill(all, count);
        } else {
            Place(slot);
        }
    }
    // The entry at place at was removed and the ones behind it moved up;
    // count entries remain.
    void Removed(size_t at, size_t count);
    // Indexes the count entries afresh (after an entry was put back in the
    // middle of the list).
    template <class NameAt>
    void Rebuild(size_t count, const NameAt& nameAt) {
        m_slots.clear();
        if (count <= kScanned) return;
        Fill(SlotsOf(count, nameAt), count);
    }

    // For a list whose entries from indexed on were appended unindexed (a
    // loader appends what the text names, and indexes the run at once):
    // room for count entries, the first indexed of them in. The others then
    // go in one by one, each through Find among those before it and Insert.
    template <class NameAt>
    void Prepare(size_t indexed, size_t count, const NameAt& nameAt) {
        if (m_slots.empty()) {
            if (count <= kScanned) return;
            Fill(SlotsOf(indexed, nameAt), count);
        } else if (count * 2 > m_slots.size()) {
            Fill(Taken(), count);
        }
    }
    // Indexes all count entries of a list at once (the index holds none of
    // them yet), writing the slots front to back in their order rather than
    // at random over a table bigger than the caches. Answers, for each entry,
    // the first entry of the same name (itself when it is the first): only
    // those are indexed, at the places they take once the others are
    // left out of the list (in order). hashes[i] is the hash of entry i.
    template <class NameAt>
    std::vector<uint32_t> IndexAll(const std::vector<uint32_t>& hashes, const NameAt& nameAt) {
        const size_t count = hashes.size();
        const size_t size = SlotsFor(count);
        const std::vector<uint32_t> order = ByHomeSlot(hashes, size);
        std::vector<uint32_t> first(count);
        for (size_t i = 0; i < count; ++i) first[i] = static_cast<uint32_t>(i);
        // Entries of one name share their home slot, and stand in a run of
        // that slot's entries in list order.
        const size_t mask = size - 1;
        for (size_t run = 0, end = 0; run < count; run = end) {
            const size_t home = hashes[order[run]] & mask;
            for (end = run + 1; end < count && (hashes[order[end]] & mask) == home; ++end) {
                const uint32_t later = order[end];
                for (size_t k = run; k < end; ++k) {
                    const uint32_t earlier = order[k];
                    if (first[earlier] == earlier && hashes[earlier] == hashes[later] &&
                        SameName(nameAt(earlier), nameAt(later))) {
                        first[later] = earlier;
                        break;
                    }
                }
            }
        }
        std::vector<uint32_t> place(count);
        for (size_t i = 0, kept = 0; i < count; ++i)
            if (first[i] == i) place[i] = static_cast<uint32_t>(kept++);
        m_slots.assign(size, Slot{0, kEmpty});
        for (uint32_t i : order)
            if (first[i] == i) Place(Slot{hashes[i], place[i]});
        return first;
    }
    // After Prepare: the entry among the first count of the same name as
    // the one at place count (hash: of its name), or kNone once that one is
    // recorded, probing the slots once for both.
    template <class NameAt>
    size_t FindOrInsert(std::u16string_view name, uint32_t hash, size_t count,
                        const NameAt& nameAt) {
        if (m_slots.empty()) return Scan(name, count, nameAt);
        const size_t mask = m_slots.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            Slot& slot = m_slots[s];
            if (slot.at == kEmpty) {
                slot = Slot{hash, static_cast<uint32_t>(count)};
                return kNone;
            }
            if (slot.hash == hash && SameName(nameAt(slot.at), name)) return slot.at;
        }
    }
    // Asks for the home slot of a name of that hash to be fetched, when
    // slots are kept.
    void Prefetch(uint32_t hash) const {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)], 1);
    }
    // Records entry at (of that name's hash) after Prepare.
    void Insert(uint32_t hash, size_t at) {
        if (!m_slots.empty()) Place(Slot{hash, static_cast<uint32_t>(at)});
    }

    static uint32_t Hash(std::u16string_view name);
    static bool SameName(std::u16string_view a, std::u16string_view b);

private:
    // An index without slots: the names are looked at in turn.
    template <class NameAt>
    static size_t Scan(std::u16string_view name, size_t count, const NameAt& nameAt) {
        for (size_t i = 0; i < count; ++i)
            if (SameName(nameAt(i), name)) return i;
        return kNone;
    }

    static constexpr size_t kScanned = 8;  // entries searched straight through
    static constexpr uint32_t kEmpty = static_cast<uint32_t>(-1);
    struct Slot {
        uint32_t hash;
        uint32_t at;
    };
    std::vector<Slot> Taken() const;
    // The slots of the first count entries, each with its name's hash.
    template <class NameAt>
    static std::vector<Slot> SlotsOf(size_t count, const NameAt& nameAt) {
        std::vector<Slot> all;
        all.reserve(count);
        for (size_t i = 0; i < count; ++i)
            all.push_back(Slot{Hash(nameAt(i)), static_cast<uint32_t>(i)});
        return all;
    }
    // The number of slots for count entries: a quarter full at most.
    static size_t SlotsFor(size_t count);
    // The places 0..n-1 of the hashes, ordered by their home slot among size
    // slots (places of one home slot in their order).
    static std::vector<uint32_t> ByHomeSlot(const std::vector<uint32_t>& hashes, size_t size);
    // New slots for count entries (a quarter full at most), holding these.
    void Fill(const std::vector<Slot>& slots, size_t count);
    void Place(Slot slot);
    // The slots, held through one pointer: most lists are short and never
    // indexed, and their keys stay small.
    class Slots {
    public:
        bool empty() const { return !m_table; }
        size_t size() const { return m_table ? m_table->size() : 0; }
        Slot& operator[](size_t i) { return (*m_table)[i]; }
        const Slot& operator[](size_t i) const { return (*m_table)[i]; }
        void assign(size_t count, Slot slot) {
            if (!m_table) m_table = std::make_unique<std::vector<Slot>>();
            m_table->assign(count, slot);
        }
        // Frees the slots.
        void clear() { m_table.reset(); }
        const Slot* begin() const { return m_table ? m_table->data() : nullptr; }
        const Slot* end() const { return m_table ? m_table->data() + m_table->size() : nullptr; }

    private:
        std::unique_ptr<std::vector<Slot>> m_table;
    };
    Slots m_slots;  // none, or a power of two of them
};

struct RegKey;

// A counted reference to a key. A key is held by its parent's list (the root
// by its hive) and by each handle open on it, so that a key deleted under an
// open handle lives on until the handle closes. The count is a plain number,
// not an atomic one: a hive's keys are reached by one thread at a time (the
// thread loading a hive, then the running one under the registry's lock), so
// that making, sharing and freeing a key costs no locked instruction. Keys
// stand in blocks of the keys' pool.
class KeyRef {
public:
    KeyRef() = default;
    // A new key, held by this reference alone.
    static KeyRef Make();
    // One more reference to a key held already.
    explicit KeyRef(RegKey* key);
    KeyRef(const KeyRef& other) : KeyRef(other.m_key) {}
    KeyRef(KeyRef&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    KeyRef& operator=(KeyRef other) noexcept {
        std::swap(m_key, other.m_key);
        return *this;
    }
    ~KeyRef() { reset(); }
    // Lets the key go; the last reference frees it (and so its subtree).
    void reset();
    RegKey* get() const { return m_key; }
    RegKey* operator->() const { return m_key; }
    RegKey& operator*() const { return *m_key; }
    explicit operator bool() const { return m_key != nullptr; }

private:
    static void Free(RegKey* key);
    RegKey* m_key = nullptr;
};

// A key keeps its sub-keys and values in the order they stand in the hive;
// names keep the case they were stored with and are found case-insensitively.
struct RegKey {
    static constexpr uint32_t kTextStale = static_cast<uint32_t>(-1);
    // What a write-back reads of every key stands first, in the first cache
    // line of the key's block.
    std::vector<KeyRef> subkeys;
    // Where the key's own lines ("[HKEY_LOCAL_MACHINE\path]", its values, a
    // blank line) stand in the hive's text of the last write-back: the next
    // one copies them from there, in runs of keys that stand side by side,
    // and writes again only the lines of keys whose values changed since
    // (textSize kTextStale). A key's path never changes, so only its values
    // make its lines change.
    mutable uint32_t textAt = 0;
    mutable uint32_t textSize = kTextStale;
    uint32_t refs = 0;     // the KeyRefs held on it
    bool deleted = false;  // set on a whole subtree when it is deleted
    std::u16string name;
    RegKey* parent = nullptr;
    // The sub-key last enumerated: a caller that enumerates and then opens
    // each sub-key by the name it read finds it here without a look-up.
    size_t cursor = 0;
    NameIndex index;  // of subkeys
    // Changed only through the functions below, or followed by
    // ValuesChanged(), so that the next write-back writes the key's lines.
    // A list of one value (the most of any key) stands in a block of the
    // keys' pool, loaded and freed with the key without a call to malloc.
    std::vector<RegValue, KeyPoolAllocator<RegValue>> values;
    NameIndex valueIndex;  // of values

    RegKey* FindSubkey(std::u16string_view name) const;
    // The sub-key of that name, created at the end when missing.
    RegKey* AddSubkey(std::u16string_view name, bool* created = nullptr);
    // Removes a sub-key and marks its subtree deleted.
    void RemoveSubkey(RegKey* key);
    RegValue* FindValue(std::u16string_view name);
    // Replaces type and data of an existing value (keeping its name and
    // place), or adds the value at the end.
    void SetValue(std::u16string_view name, DWORD type, ValueBytes data);
    bool DeleteValue(std::u16string_view name);
    // A value found with FindValue was changed in place.
    void ValuesChanged() { textSize = kTextStale; }

    // Undoing a change whose write-back failed: an entry taken out is put
    // back at its place, so the hive stands as it did before the change.
    // A sub-key put back is no longer marked deleted (nor is its subtree),
    // and its subtree's lines are written again by the next write-back
    // (the text they stood in is gone).
    RegValue TakeValue(size_t at);
    void PutValue(size_t at, RegValue value);
    KeyRef TakeSubkey(size_t at);
    void PutSubkey(size_t at, KeyRef key);
};

inline KeyRef::KeyRef(RegKey* key) : m_key(key) {
    if (key) ++key->refs;
}
inline void KeyRef::reset() {
    RegKey* const key = m_key;
    m_key = nullptr;
    if (key && --key->refs == 0) Free(key);
}

// A hive is written by one thread at a time (the running one under the
// platform's lock). A hive is moved, never copied: its keys know where they
// stand in its own text.
struct Hive {
    Hive() = default;
    Hive(Hive&&) = default;
    Hive& operator=(Hive&&) = default;
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    KeyRef root = KeyRef::Make();
    // The text of the last write-back, which the next one copies from, and
    // the buffer that one is written into (the two then change places): a
    // big hive is written back after every change, into memory it has.
    mutable std::string text, spare;
    // A key path relative to the root ("A\B\C"; leading, trailing and
    // repeated backslashes are ignored).
    RegKey* FindPath(std::u16string_view path) const;
    RegKey* CreatePath(std::u16string_view path, bool* created = nullptr);
};

// The components of a key path, in order; empty components are dropped.
// Walked in place: a range-for over it allocates nothing.
class KeyPathParts {
public:
    explicit KeyPathParts(std::u16string_view path) : m_path(path) {}
    class iterator {
    public:
        iterator(std::u16string_view path, size_t at) : m_path(path), m_at(at) { Settle(); }
        std::u16string_view operator*() const { return m_path.substr(m_at, m_end - m_at); }
        iterator& operator++() {
            m_at = m_end;
            Settle();
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_at != other.m_at; }

    private:
        // Skips separators to the next component's start and finds its end.
        void Settle() {
            while (m_at < m_path.size() && m_path[m_at] == u'\\') ++m_at;
            m_end = m_path.find(u'\\', m_at);
            if (m_end == std::u16string_view::npos) m_end = m_path.size();
        }
        std::u16string_view m_path;
        size_t m_at, m_end = 0;
    };
    iterator begin() const { return iterator(m_path, 0); }
    iterator end() const { return iterator(m_path, m_path.size()); }

private:
    std::u16string_view m_path;
};
inline KeyPathParts SplitKeyPath(std::u16string_view path) { return KeyPathParts(path); }
// Whether the text form can hold a key or value name: valid UTF-16 without
// control characters (the registry refuses other names).
bool StorableName(std::u16string_view name);

// The REGEDIT4 text of a hive (UTF-8, CRLF line ends): hive.text, which
// holds it until the hive's next write, or a copy.
const std::string& WriteHiveText(const Hive& hive);
std::string WriteHive(const Hive& hive);
// Parses REGEDIT4 text; on failure answers false with a one-line message
// naming the line, and leaves *hive untouched.
bool ParseHive(std::string_view text, Hive* hive, std::string* error);
// Reads registry.reg; a missing file is an empty hive.
bool ReadHiveFile(const std::string& path, Hive* hive, std::string* error);
// Writes registry.reg of an image that is not running (the writer of
// image_files.h); 0 or the errno.
int WriteHiveFile(const std::string& path, const Hive& hive);

// The format's own pieces, shared with the importer of .reg files: a quoted
// string at text[*pos] ('"'; only \\ and \" escape), a value's data
// ("string", dword:, hex:, hex(N):), and strict UTF-8 <-> UTF-16.
bool ReadRegQuoted(std::string_view text, size_t* pos, std::string* out, std::string* why);
bool ParseRegValueData(std::string_view text, RegValue* value, std::string* why);
bool RegUtf8ToUtf16(std::string_view in, std::u16string* out);
// A line without its blanks (space, tab, carriage return) at either end, and
// names compared with ASCII letters in either case, as the format reads them.
std::string_view TrimRegLine(std::string_view line);
bool SameRegName(std::string_view a, std::string_view b);
bool RegUtf16ToUtf8(std::u16string_view in, std::string* out);

// The registry service takes the hive of a starting terminal (registry.cpp).
void InstallHive(std::unique_ptr<Hive> hive);

}  // namespace vxsim::detail
