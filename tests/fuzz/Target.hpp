// The two entries of a fuzz target: libFuzzer calls them, and so does the replay of the seeds.
#pragma once

#include <cstddef>
#include <cstdint>

/// Once, before the first input; optional.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
/// Once for each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
