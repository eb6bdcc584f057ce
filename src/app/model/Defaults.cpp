/*
 * Reads and writes single settings in one fixed preference domain, whose name the getter and
 * setter both take from the same function.
 */
#include "app/model/Defaults.hpp"

#include "platform/Preferences.hpp"

namespace hushmark {

namespace preferences = platform::preferences;

const std::string& defaultsDomain() {
    // The application's own defaults live in its preference domain.
    static const std::string domain = "example.hushmark";
    return domain;
}

std::optional<platform::Plist> defaultValue(const std::string& key) {
    // Without this, a value another process has just written could be missed.
    preferences::appSynchronize(defaultsDomain());
    return preferences::copyAppValue(key, defaultsDomain());
}

void setDefault(const std::string& key, const platform::Plist& value) {
    // Stored for any host, not tied to this Mac.
    preferences::setValue(key, value, defaultsDomain(), preferences::Host::any);
}

} // namespace hushmark
