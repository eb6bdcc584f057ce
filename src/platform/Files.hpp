// Whole-file reads and atomic writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace hushmark::platform {

/// The file's bytes; nothing when it can't be opened or read.
std::optional<std::string> readFile(const std::filesystem::path& file);

/// Writes `bytes` to a fresh temporary name beside `file`, then renames it over `file`, so readers see
/// the old or the new file, never half of one, and a link planted at `file` is replaced, not followed.
/// Returns an empty text on success, else the reason.
std::string writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                mode_t mode = 0644);

} // namespace hushmark::platform
