// How the process's memory is laid out, where that changes how fast it starts.
#pragma once

#include <cstddef>

namespace hushmark::platform {

/// Readies the heap for a start that is about to allocate much: the next `bytes` of it are mapped
/// in large pages where the system gives them, every thread allocates from it, and blocks too large
/// for the heap until now (an image, say) come from it as well. Call it before any other thread runs.
void prepareHeap(std::size_t bytes);

} // namespace hushmark::platform
