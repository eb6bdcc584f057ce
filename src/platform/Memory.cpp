#include "platform/Memory.hpp"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <malloc.h>
#include <sys/mman.h>
#define HUSHMARK_PREPARE_HEAP 1
#endif

namespace hushmark::platform {

// The first touch of each 4 KB page traps into the kernel, and under a virtual machine that trap
// costs some 10 µs: a window's start touches over a thousand of them, a window's worth of pixels
// (2.8 MB) among them. One 2 MB page costs about as much as one small one.
void prepareHeap([[maybe_unused]] std::size_t bytes) {
#ifdef HUSHMARK_PREPARE_HEAP
    constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
    // One arena: each thread's arena of its own would be touched page by page.
    mallopt(M_ARENA_MAX, 1);
    // Blocks up to 32 MB come from the heap instead of a mapping of their own, and freed memory
    // is given back only past 64 MB, so the prepared part stays.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    auto* block = static_cast<char*>(std::malloc(bytes + large));
    if (block == nullptr) return;
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (from + large - 1) & ~(large - 1);
    const std::uintptr_t end = (from + bytes + large) & ~(large - 1);
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    std::free(block);
    // The heap's top now starts where the block did. What lies before the first large page is
    // taken for good (it is never touched, so it costs no memory), so that allocations start there.
    [[maybe_unused]] static void* below = nullptr;
    if (first - from > 64) below = std::malloc(first - from - 16);
#endif
}

} // namespace hushmark::platform
