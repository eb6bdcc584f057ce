// The places that hold disk space to get back, and the developer and Time Machine tools that report
// and delete simulators and local snapshots: xcode-select, xcrun simctl and tmutil.
#pragma once

#include "Mac.hpp"

#include <string>
#include <vector>

namespace macsim {

/// Lays out wallpaper videos, an old installer (another user's), device updates, Xcode's leftovers,
/// simulators (two unavailable), app caches, Apple's optional apps and local snapshots.
void layOutDiskSpace(const Mac& mac);

/// Spreads `buildFiles` small files over the projects of Xcode's build data and `cacheFiles` over
/// other apps' caches, in folders of a few dozen files each.
void layOutManyFiles(const Mac& mac, int buildFiles, int cacheFiles);

/// The Finder, which every Mac has.
void layOutFinder(const Mac& mac);

int xcodeSelect(const Mac& mac, const std::vector<std::string>& arguments);
int xcrun(const Mac& mac, const std::vector<std::string>& arguments);
int tmutil(const Mac& mac, const std::vector<std::string>& arguments);

} // namespace macsim
