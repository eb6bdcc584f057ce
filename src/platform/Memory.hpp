// How the process's memory is laid out, where that changes how fast it starts.
#pragma once

#include <cstddef>

namespace hushmark::platform {

/// Readies the heap for a start that is about to allocate much: the next `bytes` of it are mapped
/// in large pages where the system gives them on request, and blocks too large for the heap until
/// now (an image, say) come from it as well. Does nothing where what it rests on doesn't hold;
/// whether it prepared the heap. Call it before any other thread runs; `settleHeap` ends it.
bool prepareHeap(std::size_t bytes);

/// Puts the allocator's thresholds back as they were before `prepareHeap`, once the start is over.
void settleHeap();

/// Gives the system back the heap's free memory, after much of it was freed at once (a long page
/// left). Does nothing where the allocator can't be asked.
void returnFreeMemory();

} // namespace hushmark::platform
