// Texts of values that both front ends show the same way.
#pragma once

#include <cstdint>
#include <string>

namespace hushmark::Format {

/// A byte count in decimal units, with "." as the decimal point whatever the locale: "0 MB" for
/// nothing, "5 MB" (at least 1 MB), "1.2 GB" from 999.5 MB on.
std::string bytes(std::int64_t count);

} // namespace hushmark::Format
