// Memory for the hive's keys and their first values, kept by the platform
// from one hive to the next: a terminal started again frees its old hive and
// loads the new one into the same memory, instead of giving it back to the
// system and faulting it in anew.
#pragma once

#include <cstddef>
#include <new>

namespace vxsim::detail {

// Takes and gives back blocks: of up to a cache line, and of one bigger size
// (a key); a given-back block is among the next ones taken. The memory is never
// released, so the pool holds what the largest hive needed.
void* TakeKeyBlock(size_t size);
void GiveKeyBlock(void* block, size_t size);

// An allocator drawing single objects from the pools (a key's list of
// values, most often of one).
template <class T>
struct KeyPoolAllocator {
    using value_type = T;
    KeyPoolAllocator() = default;
    template <class U>
    KeyPoolAllocator(const KeyPoolAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(TakeKeyBlock(sizeof(T)));
    }
    void deallocate(T* p, size_t n) {
        if (n != 1) return ::operator delete(p);
        GiveKeyBlock(p, sizeof(T));
    }
    template <class U>
    bool operator==(const KeyPoolAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const KeyPoolAllocator<U>&) const {
        return false;
    }
};

}  // namespace vxsim::detail
