/*
 * Picks the first macOS entry in Software Update's recommended list whose version isn't the
 * running one. The forms without a source argument supply the Mac's own preferences and version to
 * the forms that decide.
 */
#include "core/PendingUpdate.hpp"

#include "core/Catalog.hpp"
#include "platform/Paths.hpp"
#include "platform/SystemVersion.hpp"

namespace hushmark::PendingUpdate {

using platform::Plist;

std::optional<std::string> name(const Plist::Dictionary& preferences, const std::string& running) {
    auto updates = preferences.find("RecommendedUpdates");
    if (updates == preferences.end() || updates->second.array() == nullptr) return std::nullopt;
    const auto& items = *updates->second.array();
    // One item that isn't a dictionary rejects the whole list, even when a usable entry stands
    // before it.
    for (const auto& item : items)
        if (item.dictionary() == nullptr) return std::nullopt;
    for (const auto& item : items) {
        const Plist* display = item.find("Display Name");
        if (display == nullptr || display->text() == nullptr || !display->text()->starts_with("macOS"))
            continue;
        const Plist* version = item.find("Display Version");
        // An entry without a readable version counts as pending. With "15.1" running, "15.1" is
        // passed over and "15.1.1" is returned.
        if (version == nullptr || version->text() == nullptr || *version->text() != running)
            return *display->text();
    }
    return std::nullopt;
}

std::optional<std::string> name() {
    auto file = Plist::read(platform::path("/Library/Preferences/com.apple.SoftwareUpdate.plist"));
    const Plist::Dictionary preferences =
        file && file->dictionary() ? *file->dictionary() : Plist::Dictionary{};
    const auto os = platform::systemVersion().value_or(platform::OSVersion{});
    // The comparison is by text, so a patch of 0 is left out: 15.1.0 becomes "15.1".
    std::string running = std::to_string(os.major) + "." + std::to_string(os.minor);
    if (os.patch >= 1) running += "." + std::to_string(os.patch);
    return name(preferences, running);
}

std::optional<std::string> slowed(const Profile::Installed& marker,
                                  const std::function<std::optional<std::string>()>& lookup) {
    // Checked before the lookup, so nothing is read when no update could be slowed.
    if (!marker.on || !marker.ai || Catalog::setsToRemove(marker.kept).empty()) return std::nullopt;
    return lookup();
}

std::optional<std::string> slowed(const Profile::Installed& marker) {
    return slowed(marker, [] { return name(); });
}

} // namespace hushmark::PendingUpdate
