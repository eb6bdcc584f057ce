// A throw-away simulated Mac for the targets that read their input where the program finds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace hushmark::fuzz {

/// An empty Mac of the default version in a fresh temporary folder, made on first use; the process is
/// pointed at it and the folder goes when the process exits.
const std::filesystem::path& scratchMac();

/// Writes the bytes to the disk path, making its folder first.
void put(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size);

} // namespace hushmark::fuzz
