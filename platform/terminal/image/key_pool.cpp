// The pools behind the hive's keys and their first values: blocks carved
// from large chunks and kept once given back. Each thread keeps the blocks it was given back, up to
// a batch, and takes from them first: a hive is loaded and freed on one thread (a terminal's at
// each start), and its keys then take the pool's lock once a batch rather than twice each. A full
// batch goes to the pool whole, and is taken back whole; a thread that ends gives back what it
// kept. Under AddressSanitizer every block is its own allocation, so that a key used after it is
// freed is still caught.
#include "key_pool.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vxsim::detail {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define VX_KEY_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_KEY_POOL 0
#endif
#endif
#ifndef VX_KEY_POOL
#define VX_KEY_POOL 1
#endif

struct Free {
    Free* next;
};

// Two pools: blocks of a cache line (a key's first value), and the blocks of
// one bigger size (a key).
constexpr int kPools = 2;

// What a thread keeps: a list of given-back blocks of each pool. Plain
// values, never destroyed, so that a key freed after the thread's own
// objects are gone (by a static destructor at exit) still finds them; from
// then on the thread keeps nothing (ending). One object, found once by each
// call: in a shared library every thread-local variable is looked up through
// a call of its own.
struct Kept {
    Free* kept[kPools];
    size_t count[kPools];
    bool armed;
    bool ending;
};
thread_local Kept t_thread = {};
// Out of line, so that a call finds the object once and keeps its address
// (inlined, the compiler looks it up again at every use).
__attribute__((noinline)) Kept* ThreadKept() { return &t_thread; }

class Pool {
public:
    // Blocks of whole cache lines, each starting one: what a walk over the
    // keys reads of each stands in its block's first line.
    static constexpr size_t kLine = 64;
    static constexpr size_t kBatch = 256;  // blocks a thread keeps at most
    static size_t BlockSize(size_t size) { return (size + kLine - 1) / kLine * kLine; }
    Pool(size_t size, int id) : m_size(BlockSize(size)), m_id(id) {}
    size_t Size() const { return m_size; }

    void* Take() {
        Kept* const thread = ThreadKept();
        Free*& kept = thread->kept[m_id];
        size_t& count = thread->count[m_id];
        if (count == 0) return TakeShared(thread);
        Free* block = kept;
        kept = block->next;
        --count;
        // A hive is loaded a key after another: the next block is asked
        // for now, so that the next key is not made in memory the cache
        // must first fetch.
        if (count) PrefetchBlock(kept);
        return block;
    }
    void Give(void* block) {
        Kept* const thread = ThreadKept();
        if (thread->count[m_id] == kBatch || thread->ending) return GiveShared(thread, block);
        if (!thread->armed) Arm(thread);
        thread->kept[m_id] = new (block) Free{thread->kept[m_id]};
        ++thread->count[m_id];
    }
    // The thread ends: what it kept goes back to the pool.
    void Leave(Kept* thread) {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (thread->count[m_id])
            m_batches.push_back(Batch{thread->kept[m_id], thread->count[m_id]});
        thread->kept[m_id] = nullptr;
        thread->count[m_id] = 0;
    }

private:
    struct Batch {
        Free* head;
        size_t count;
    };
    // The thread's blocks go back to the pool when it ends.
    static void Arm(Kept* thread);

    void* TakeShared(Kept* thread) {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_batches.empty() && !thread->ending) {
            const Batch batch = m_batches.back();
            m_batches.pop_back();
            if (!thread->armed) Arm(thread);
            thread->kept[m_id] = batch.head->next;
            thread->count[m_id] = batch.count - 1;
            if (thread->count[m_id]) PrefetchBlock(thread->kept[m_id]);
            return batch.head;
        }
        if (m_loose) {
            Free* block = m_loose;
            m_loose = block->next;
            if (m_loose) PrefetchBlock(m_loose);
            return block;
        }
        if (!m_batches.empty()) {  // an ending thread takes one block of a batch
            Batch& batch = m_batches.back();
            Free* block = batch.head;
            batch.head = block->next;
            if (--batch.count == 0) m_batches.pop_back();
            return block;
        }
        // Chunks stay below the size malloc would map on its own, so they
        // come from the heap and keep it from shrinking under the keys.
        constexpr size_t kChunk = 64 * 1024;
        if (m_left < m_size) {
            m_chunks.push_back(std::make_unique<unsigned char[]>(kChunk));
            const uintptr_t start = reinterpret_cast<uintptr_t>(m_chunks.back().get());
            const size_t skip = (kLine - start % kLine) % kLine;
            m_next = m_chunks.back().get() + skip;
            m_left = kChunk - skip;
        }
        void* block = m_next;
        m_next += m_size;
        m_left -= m_size;
        if (m_left >= m_size) PrefetchBlock(m_next);
        return block;
    }
    void GiveShared(Kept* thread, void* block) {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (thread->ending) {
            m_loose = new (block) Free{m_loose};
            return;
        }
        // A full batch goes to the pool, and the thread starts another.
        m_batches.push_back(Batch{thread->kept[m_id], thread->count[m_id]});
        thread->kept[m_id] = new (block) Free{nullptr};
        thread->count[m_id] = 1;
    }
    void PrefetchBlock(void* block) const {
        const char* at = static_cast<const char*>(block);
        for (size_t line = 0; line < m_size; line += 64) __builtin_prefetch(at + line, 1);
    }
    const size_t m_size;
    const int m_id;  // of its thread's lists
    std::mutex m_mutex;
    std::vector<std::unique_ptr<unsigned char[]>> m_chunks;
    unsigned char* m_next = nullptr;
    size_t m_left = 0;
    std::vector<Batch> m_batches;  // given back, each a list of its blocks
    Free* m_loose = nullptr;       // given back by threads that were ending
};

// The pools: blocks of a cache line serve any size up to it, the other
// pool the first bigger size asked for (a key); other sizes
// are ordinary allocations. Never destroyed: keys of a hive still alive when
// the program ends are freed into them.
Pool* SmallPool() {
    static Pool* pool = new Pool(Pool::kLine, 0);
    return pool;
}
Pool* BigPool(size_t size) {
    static Pool* pool = new Pool(size, 1);
    return pool;
}
Pool* PoolFor(size_t size) {
    if (size <= Pool::kLine) return SmallPool();
    Pool* pool = BigPool(size);
    return pool->Size() == Pool::BlockSize(size) && size <= 1024 ? pool : nullptr;
}

// Constructed in a thread that keeps blocks; its end gives them back (both
// pools exist by then: a thread keeps blocks only once it took or gave one).
struct ThreadEnd {
    ~ThreadEnd() {
        Kept* const thread = ThreadKept();
        if (thread->count[0] || thread->kept[0]) SmallPool()->Leave(thread);
        if (thread->count[1] || thread->kept[1]) BigPool(0)->Leave(thread);
        thread->ending = true;
    }
};
thread_local ThreadEnd t_end;

void Pool::Arm(Kept* thread) {
    thread->armed = true;
    (void)&t_end;  // the first use constructs it, and so arms its destructor
}

}  // namespace

void* TakeKeyBlock(size_t size) {
    if (VX_KEY_POOL)
        if (Pool* pool = PoolFor(size)) return pool->Take();
    return ::operator new(size);
}

void GiveKeyBlock(void* block, size_t size) {
    if (VX_KEY_POOL)
        if (Pool* pool = PoolFor(size)) return pool->Give(block);
    ::operator delete(block);
}

}  // namespace vxsim::detail
