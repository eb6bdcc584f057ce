// The Apple Intelligence commands and the report pieces the other commands share.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace hushmark::Commands {

/// "Hushmark 1.2.2  ·  macOS 26.2" and a blank line.
void header();

/// The model table; the total of the available sets, or nothing when a size is unknown or the asset
/// service is unavailable.
std::optional<std::int64_t> printModels();

/// The warning that a ready macOS update can stall while model downloads are blocked.
void warnPendingUpdate();

void status();

/// One warning per kept feature that is switched off.
void warnKeptButOff(const std::set<std::string>& kept);

/// How many available features are on.
int featuresOn();

void features(bool json);

/// The size cell of a model set: "unknown", "none" or its size.
std::string modelSize(std::optional<std::int64_t> bytes);

/// HUSHMARK_UNDO when set (even empty), else "hushmark revert".
std::string undoHint();

} // namespace hushmark::Commands
