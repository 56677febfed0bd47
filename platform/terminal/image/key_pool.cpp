// The pool behind the hive's keys: blocks carved from large chunks and kept on
// a free list once given back. Under AddressSanitizer every block is its own
// allocation, so that a key used after it is freed is still caught.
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

class Pool {
public:
    // Blocks of whole cache lines, each starting one: what a walk over the
    // keys reads of each stands in its block's first line.
    static constexpr size_t kLine = 64;
    static size_t BlockSize(size_t size) { return (size + kLine - 1) / kLine * kLine; }
    explicit Pool(size_t size) : m_size(BlockSize(size)) {}
    size_t Size() const { return m_size; }

    void* Take() {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_free) {
            Free* block = m_free;
            m_free = block->next;
            // A hive is loaded a key after another: the next block is
            // asked for now, so that the next key is not made in memory
            // the cache must first fetch.
            if (m_free) PrefetchBlock(m_free);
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
    void Give(void* block) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_free = new (block) Free{m_free};
    }

private:
    struct Free {
        Free* next;
    };
    void PrefetchBlock(void* block) const {
        const char* at = static_cast<const char*>(block);
        for (size_t line = 0; line < m_size; line += 64) __builtin_prefetch(at + line, 1);
    }
    const size_t m_size;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<unsigned char[]>> m_chunks;
    unsigned char* m_next = nullptr;
    size_t m_left = 0;
    Free* m_free = nullptr;
};

// The one size the pool serves (a key with its counts); other sizes are
// ordinary allocations. Never destroyed: keys of a hive still alive when the
// program ends are freed into it.
Pool* PoolFor(size_t size) {
    static Pool* pool = new Pool(size);
    return pool->Size() == Pool::BlockSize(size) && size <= 1024 ? pool : nullptr;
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
