// The Music app's launch entry in the user's GUI launchd domain. Its label is made from the file
// numbers of the app and its executable, so it changes when a macOS update replaces Music's files.
#pragma once

#include "core/Engine.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hushmark::MusicLaunch {

/// The Music app (a disk path): by default the Mac's "/System/Applications/Music.app".
std::filesystem::path app();
/// Points every later lookup at another app folder; nothing puts the default back.
void setApp(std::optional<std::filesystem::path> app);

/// "application.com.apple.Music." + the app folder's file number + "." + its executable's. Throws
/// std::system_error when an item's attributes can't be read, `Failure` when they hold no file number.
std::string label();

/// The labels the journal recorded as disabled services for the tweak, sorted.
std::vector<std::string> recordedLabels(const std::string& tweak, const Engine::Journal& journal);

/// The tweak's state, given the labels disabled in the user's GUI domain.
TweakState state(const std::set<std::string>& disabled);

} // namespace hushmark::MusicLaunch
