// The two presets that bundle tweaks; privacy includes everything in recommended.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace hushmark {

enum class Preset { recommended, privacy };

inline constexpr std::array<Preset, 2> allPresets{Preset::recommended, Preset::privacy};

constexpr std::string_view rawValue(Preset preset) {
    return preset == Preset::recommended ? "recommended" : "privacy";
}

/// The preset whose raw value is exactly `text` (case counts).
std::optional<Preset> presetNamed(std::string_view text);

} // namespace hushmark
