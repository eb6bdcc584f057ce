/*
 * Rounds a byte count to a decimal text, through to_chars because it ignores the locale.
 */
#include "core/Format.hpp"

#include <charconv>

namespace hushmark::Format {

namespace {

std::string fixed(double value, int decimals) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string bytes(std::int64_t count) {
    if (count <= 0) return "0 MB";
    // From 999,500,000 on, whole megabytes would round to "1000 MB", so the text becomes "1.0 GB".
    if (count < 999'500'000) {
        double megabytes = static_cast<double>(count) / 1e6;
        return fixed(megabytes < 1 ? 1 : megabytes, 0) + " MB";
    }
    return fixed(static_cast<double>(count) / 1e9, 1) + " GB";
}

} // namespace hushmark::Format
