#include "Profiles.hpp"

#include "platform/Files.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace macsim {

using hushmark::platform::Plist;

namespace {

fs::path downloadedFolder(const Mac& mac) {
    return mac.records() / "downloaded";
}
fs::path installedFile(const Mac& mac) {
    return mac.records() / "installed-profiles.plist";
}

const std::string* textAt(const Plist& dictionary, const std::string& key) {
    const Plist* value = dictionary.find(key);
    return value != nullptr ? value->text() : nullptr;
}

// The forced settings a preferences payload carries, by domain; throws when it is malformed.
std::vector<std::pair<std::string, Plist::Dictionary>> managedClientSettings(const Plist& payload) {
    const Plist* content = payload.find("PayloadContent");
    if (content == nullptr || content->dictionary() == nullptr)
        throw std::runtime_error("a preferences payload has no dictionary of domains");
    std::vector<std::pair<std::string, Plist::Dictionary>> result;
    for (const auto& [domain, entry] : *content->dictionary()) {
        const Plist* forced = entry.find("Forced");
        if (forced == nullptr || forced->array() == nullptr)
            throw std::runtime_error("the preferences of " + domain + " have no Forced list");
        for (const auto& item : *forced->array()) {
            const Plist* settings = item.find("mcx_preference_settings");
            if (settings == nullptr || settings->dictionary() == nullptr)
                throw std::runtime_error("the preferences of " + domain + " have no mcx_preference_settings");
            result.emplace_back(domain, *settings->dictionary());
        }
    }
    return result;
}

// What a payload forces, by domain: a preferences payload names its domains; any other payload
// forces its own keys into the domain named by its type.
std::vector<std::pair<std::string, Plist::Dictionary>> forcedBy(const Plist& payload) {
    const std::string* type = textAt(payload, "PayloadType");
    if (type == nullptr || textAt(payload, "PayloadIdentifier") == nullptr)
        throw std::runtime_error("a payload has no PayloadType or PayloadIdentifier");
    if (*type == "com.apple.ManagedClient.preferences") return managedClientSettings(payload);
    Plist::Dictionary settings;
    for (const auto& [key, value] : *payload.dictionary())
        if (!key.starts_with("Payload")) settings.emplace(key, value);
    return {{*type, settings}};
}

// The profile in the file, checked as System Settings would; throws with the reason.
Plist validProfile(const fs::path& file) {
    auto profile = Plist::read(file);
    if (!profile || profile->dictionary() == nullptr)
        throw std::runtime_error(file.string() + " is not a profile");
    const std::string* type = textAt(*profile, "PayloadType");
    const std::string* identifier = textAt(*profile, "PayloadIdentifier");
    const Plist* content = profile->find("PayloadContent");
    if (type == nullptr || *type != "Configuration" || identifier == nullptr || identifier->empty() ||
        textAt(*profile, "PayloadUUID") == nullptr || content == nullptr || content->array() == nullptr)
        throw std::runtime_error(file.string() + " is not a configuration profile");
    for (const auto& payload : *content->array()) {
        if (payload.dictionary() == nullptr)
            throw std::runtime_error(file.string() + " holds a payload that is no dictionary");
        forcedBy(payload);
    }
    return *profile;
}

Plist::Array installedProfiles(const Mac& mac) {
    if (!fs::exists(installedFile(mac))) return {};
    Plist list = readPlist(installedFile(mac));
    if (list.array() == nullptr) throw std::runtime_error("the installed-profile record is damaged");
    return *list.array();
}

// Rewrites the managed preferences from every installed profile, so removing one profile never
// drops a key that another still forces.
void rewriteManagedPreferences(const Mac& mac, const Plist::Array& profiles) {
    std::map<fs::path, Plist::Dictionary> files;
    const fs::path managed = mac.at("/Library/Managed Preferences");
    for (const auto& profile : profiles) {
        const std::string* scope = textAt(profile, "PayloadScope");
        const fs::path folder = scope != nullptr && *scope == "User" ? managed / mac.user() : managed;
        for (const auto& payload : *profile.find("PayloadContent")->array())
            for (auto& [domain, settings] : forcedBy(payload)) {
                auto& merged = files[folder / (domain + ".plist")];
                for (auto& [key, value] : settings) merged.insert_or_assign(key, value);
            }
    }
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(managed, ignored))
        if (entry.is_regular_file(ignored) && files.count(entry.path()) == 0)
            fs::remove(entry.path(), ignored);
    for (const auto& [file, settings] : files) writePlist(file, settings);
}

void saveInstalled(const Mac& mac, const Plist::Array& profiles) {
    writePlist(installedFile(mac), profiles);
    rewriteManagedPreferences(mac, profiles);
}

// Drops the installed profile with that identifier; whether there was one.
bool dropIdentifier(Plist::Array& profiles, const std::string& identifier) {
    const auto before = profiles.size();
    profiles.erase(std::remove_if(profiles.begin(), profiles.end(),
                                  [&](const Plist& profile) {
                                      const std::string* id = textAt(profile, "PayloadIdentifier");
                                      return id != nullptr && *id == identifier;
                                  }),
                   profiles.end());
    return profiles.size() != before;
}

std::vector<fs::path> waitingFiles(const Mac& mac) {
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(downloadedFolder(mac), ignored))
        if (entry.is_regular_file(ignored)) files.push_back(entry.path());
    std::sort(files.begin(), files.end()); // names begin with a sequence number
    return files;
}

} // namespace

void download(const Mac& mac, const fs::path& file) {
    validProfile(file);
    auto bytes = hushmark::platform::readFile(file);
    if (!bytes) throw std::runtime_error("can't read " + file.string());
    const size_t sequence = waitingFiles(mac).size() + 1;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%06zu-", sequence);
    writeText(downloadedFolder(mac) / (prefix + file.filename().string()), *bytes);
}

int approve(const Mac& mac) {
    const auto waiting = waitingFiles(mac);
    if (waiting.empty()) return 0;
    Plist::Array profiles = installedProfiles(mac);
    std::vector<Plist> approved;
    for (const auto& file : waiting) approved.push_back(validProfile(file));
    for (auto& profile : approved) {
        // A profile with an installed identifier replaces that one.
        dropIdentifier(profiles, *textAt(profile, "PayloadIdentifier"));
        profiles.push_back(std::move(profile));
    }
    saveInstalled(mac, profiles);
    std::error_code ignored;
    for (const auto& file : waiting) fs::remove(file, ignored);
    return static_cast<int>(waiting.size());
}

bool removeProfile(const Mac& mac, const std::string& identifier) {
    Plist::Array profiles = installedProfiles(mac);
    if (!dropIdentifier(profiles, identifier)) return false;
    saveInstalled(mac, profiles);
    return true;
}

bool profileWaiting(const Mac& mac) {
    return !waitingFiles(mac).empty();
}

} // namespace macsim
