// The heap's preparation for the window's start: while it lasts, large blocks come from the heap;
// once settled, the heap gives its free top back and large blocks are mappings of their own again.
#include "platform/Memory.hpp"

#include "Run.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace hushmark;

namespace {

constexpr const char* freshVariable = "HUSHMARK_TEST_FRESH_HEAP";

bool inHeap(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block) < reinterpret_cast<std::uintptr_t>(::sbrk(0));
}

// Whether what the preparation rests on holds here: glibc's allocator with no sanitizer's in its
// place, and large pages the kernel gives on request.
bool preparable() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const auto modes = platform::readFile("/sys/kernel/mm/transparent_hugepage/enabled");
    return modes &&
           (modes->find("[always]") != std::string::npos || modes->find("[madvise]") != std::string::npos);
#else
    return false;
#endif
}

} // namespace

// The test below, in a process of its own: the preparation changes the allocator for the whole
// process, and a heap other tests have used holds free blocks that large requests take. On its own it
// has nothing to do.
TEST(MemoryFreshProcess, PreparesAndSettles) {
    if (std::getenv(freshVariable) == nullptr) GTEST_SKIP() << "runs only as the second process";
    const bool prepared = platform::prepareHeap(8 << 20);
    ASSERT_EQ(prepared, preparable());
    if (!prepared) return;
    void* during = std::malloc(1 << 20);
    EXPECT_TRUE(inHeap(during));
    platform::settleHeap();
    std::free(during);
    void* after = std::malloc(1 << 20);
    EXPECT_FALSE(inHeap(after));
    std::free(after);
}

TEST(Memory, LargeBlocksComeFromTheHeapOnlyUntilItSettles) {
    testing_support::RunOptions options;
    options.env[freshVariable] = "1";
    const auto child = testing_support::run(
        platform::executablePath(), {"--gtest_filter=MemoryFreshProcess.PreparesAndSettles"}, options);
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    if (!preparable()) GTEST_SKIP() << "no heap preparation here (no glibc or large pages, or sanitizers)";
}
