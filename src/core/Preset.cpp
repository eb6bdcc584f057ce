/*
 * Finds a preset by its raw value, trying allPresets in order.
 */
#include "core/Preset.hpp"

namespace hushmark {

std::optional<Preset> presetNamed(std::string_view text) {
    for (Preset preset : allPresets)
        if (rawValue(preset) == text) return preset;
    return std::nullopt;
}

} // namespace hushmark
