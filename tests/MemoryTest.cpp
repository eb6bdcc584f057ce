// The heap's preparation for the window's start: while it lasts, large blocks come from the heap;
// once settled, the heap gives its free top back and large blocks are mappings of their own again.
#include "platform/Memory.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hushmark;

namespace {

bool inHeap(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block) < reinterpret_cast<std::uintptr_t>(::sbrk(0));
}

} // namespace

TEST(Memory, LargeBlocksComeFromTheHeapOnlyUntilItSettles) {
    // In a child of its own: the preparation changes the allocator for the whole process.
    const pid_t child = fork();
    if (child == 0) {
        if (!platform::prepareHeap(8 << 20)) _exit(2);
        void* during = std::malloc(1 << 20);
        const bool duringInHeap = inHeap(during);
        platform::settleHeap();
        std::free(during);
        void* after = std::malloc(1 << 20);
        _exit(duringInHeap && !inHeap(after) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no heap preparation here (no glibc or large pages, or sanitizers)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
