#include "platform/Memory.hpp"

#include "platform/Files.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define HUSHMARK_PREPARE_HEAP 1
#endif

namespace hushmark::platform {

#ifdef HUSHMARK_PREPARE_HEAP
namespace {

// glibc's own starting values of the two thresholds (its manual's mallopt page).
constexpr int startingThreshold = 128 * 1024;
bool prepared = false;

// The kernel's setting reads "always [madvise] never", the mode in force in brackets.
bool largePagesOnRequest() {
    const auto modes = readFile("/sys/kernel/mm/transparent_hugepage/enabled");
    return modes &&
           (modes->find("[always]") != std::string::npos || modes->find("[madvise]") != std::string::npos);
}

// Set once, the mapping threshold no longer slides with the blocks freed, as glibc's own does.
void restoreThresholds() {
    mallopt(M_MMAP_THRESHOLD, startingThreshold);
    mallopt(M_TRIM_THRESHOLD, startingThreshold);
}

} // namespace
#endif

// The first touch of each 4 KB page traps into the kernel, and under a virtual machine that trap
// costs some 10 µs: a window's start touches over a thousand of them, a window's worth of pixels
// (2.8 MB) among them. One 2 MB page costs about as much as one small one.
//
// What this rests on, each checked before it counts on it:
// - glibc's allocator, with the mapping and trim thresholds of mallopt (the build's check);
// - transparent huge pages on request (the kernel's setting, and madvise's answer);
// - with the mapping threshold raised, one block this large is carved from the top of the heap that
//   the program break ends, and freed, it goes back to that top, where the next allocations are
//   carved from (the block's place against the break).
// Where one doesn't hold, the thresholds are put back and the heap is left as glibc has it.
bool prepareHeap([[maybe_unused]] std::size_t bytes) {
#ifdef HUSHMARK_PREPARE_HEAP
    constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
    if (prepared || !largePagesOnRequest()) return false;
    // Blocks up to 32 MB come from the heap instead of a mapping of their own, and freed memory is
    // given back only past 64 MB, so the prepared part stays until the start is over.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    bool advised = false;
    if (auto* block = static_cast<char*>(std::malloc(bytes + large))) {
        const auto from = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t first = (from + large - 1) & ~(large - 1);
        const std::uintptr_t end = (from + bytes + large) & ~(large - 1);
        // At the heap's top, the break lies past the block's end by at most glibc's top pad and a page.
        const auto brk = reinterpret_cast<std::uintptr_t>(::sbrk(0));
        const bool atTop = from + bytes + large <= brk && brk - (from + bytes + large) <= (1 << 20);
        advised = atTop && ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) == 0;
        std::free(block);
    }
    if (!advised) restoreThresholds();
    prepared = advised;
    return advised;
#else
    return false;
#endif
}

void settleHeap() {
#ifdef HUSHMARK_PREPARE_HEAP
    if (!prepared) return;
    prepared = false;
    restoreThresholds();
#endif
}

void returnFreeMemory() {
#ifdef HUSHMARK_PREPARE_HEAP
    // Freed memory in the middle of the heap too, where glibc's own trimming at its top doesn't reach.
    malloc_trim(0);
#endif
}

} // namespace hushmark::platform
