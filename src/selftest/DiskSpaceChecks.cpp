/*
 * Two storage rules are checked on fixed names, without touching real caches: which cache folders
 * belong to macOS, and which installed apps use the shared sound library.
 */
#include "core/Storage.hpp"
#include "selftest/Families.hpp"

#include <filesystem>

namespace hushmark::selftest {

void diskSpaceChecks(Runner& runner) {
    // Only the last path component is passed on, so the made-up "/x" folder plays no part.
    auto leftAlone = [](const char* path) {
        return Storage::isAppleCache(std::filesystem::path(path).filename().string());
    };
    runner.check(leftAlone("/x/com.apple.Safari") && leftAlone("/x/CloudKit") &&
                     leftAlone("/x/GeoServices") && !leftAlone("/x/ExampleCache") &&
                     !leftAlone("/x/com.example.Browser"),
                 "macOS caches without the com.apple. prefix are left alone");

    // The map goes from bundle identifier to display name; the result holds display names and
    // leaves out "Missing", whose identifier isn't a known user.
    const std::map<std::string, std::string> apps{{"com.apple.finder", "Finder"},
                                                  {"com.example.missing", "Missing"}};
    runner.check(Storage::soundLibraryUsers(apps) == std::vector<std::string>{"Finder"},
                 "apps that share the sound library are found by bundle identifier");
}

} // namespace hushmark::selftest
