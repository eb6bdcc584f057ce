// What the program knows of Apple Intelligence: its features, how each is switched off, the model
// sets each needs and the macOS version that brought it.
#pragma once

#include "platform/SystemVersion.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hushmark {

struct ForcedPreference {
    std::string domain; ///< ".GlobalPreferences" stands for the global domain
    std::string key;
    bool off = false; ///< the value that switches the feature off
};

struct Feature {
    std::string id;
    std::string title;
    std::vector<std::string> restrictions; ///< keys of com.apple.applicationaccess, false to switch off
    std::vector<ForcedPreference> preferences;
    std::vector<std::string> modelSets; ///< names of rows of the model-set table
    std::pair<int, int> since;          ///< major, minor
};

struct ModelSet {
    std::string name;      ///< sent to the asset service
    std::string assetType; ///< the inventory's key for the set's sizes
    std::string title;
};

namespace Catalog {

const std::vector<Feature>& features();
const std::vector<ModelSet>& modelSets();

/// The features and model sets that exist on the running macOS, in table order.
std::vector<Feature> availableFeatures();
std::vector<ModelSet> availableModelSets();

/// The same for a given macOS version; nothing (no Mac) offers nothing.
std::vector<Feature> availableFeatures(const std::optional<platform::OSVersion>& version);
std::vector<ModelSet> availableModelSets(const std::optional<platform::OSVersion>& version);

/// The model set with exactly this name.
std::optional<ModelSet> modelSet(const std::string& name);

/// Names of the available model sets that no kept available feature needs, in table order.
std::vector<std::string> setsToRemove(const std::set<std::string>& keeping);
std::vector<std::string> setsToRemove(const std::set<std::string>& keeping,
                                      const std::optional<platform::OSVersion>& version);

} // namespace Catalog
} // namespace hushmark
