#pragma once

// Replaces the global operator new of a benchmark program so that it can count heap allocations.
// Include it in exactly one file of a program. GCC then pairs inlined new-expressions with the
// replacement's free() and warns about a mismatch that is not one: build with
// -Wno-mismatched-new-delete.

#include <atomic>
#include <cstdlib>
#include <new>

namespace CountingAllocator {

inline std::atomic<long> allocations{0};

inline long count() {
    return allocations.load(std::memory_order_relaxed);
}

} // namespace CountingAllocator

void *operator new(std::size_t size) {
    CountingAllocator::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
