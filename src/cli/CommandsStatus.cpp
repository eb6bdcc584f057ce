// The status and features commands and the report pieces other commands reuse.
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "core/Catalog.hpp"
#include "core/EngineJournal.hpp"
#include "core/Models.hpp"
#include "core/PendingUpdate.hpp"
#include "core/Profile.hpp"
#include "core/Version.hpp"
#include "platform/Json.hpp"
#include "platform/Paths.hpp"
#include "platform/SystemVersion.hpp"
#include "platform/Text.hpp"
#include "uaf/UAF.hpp"

#include <cstdlib>
#include <iostream>

namespace hushmark::Commands {

namespace {

using Term::Style;

// Only a locked off carries the extra dim word. On and unknown share yellow, so a state that could
// not be determined never looks like a settled off.
std::string stateWord(FeatureState state) {
    switch (state) {
    case FeatureState::lockedOff:
        return Term::style("off", Style::green) + Term::style(" (locked)", Style::dim);
    case FeatureState::off:
        return Term::style("off", Style::green);
    case FeatureState::on:
        return Term::style("on", Style::yellow);
    case FeatureState::unknown:
        return Term::style("unknown", Style::yellow);
    }
    // Reached only by a value outside the four enumerators, since each case above returns.
    return "";
}

} // namespace

// Only an absent variable selects the default; one that is set but empty is returned as it is.
std::string undoHint() {
    const char* value = std::getenv("HUSHMARK_UNDO");
    return value != nullptr ? value : "hushmark revert";
}

void header() {
    const auto os = platform::systemVersion().value_or(platform::OSVersion{});
    std::cout << Term::style("Hushmark", Style::bold)
              << Term::style(" " + std::string(version) + "  \xc2\xb7  macOS " + std::to_string(os.major) +
                                 "." + std::to_string(os.minor),
                             Style::dim)
              << "\n\n";
}

// No value means the size could not be determined, which is kept apart from zero: nullopt gives
// "unknown", 0 gives "none".
std::string modelSize(std::optional<std::int64_t> bytes) {
    if (!bytes) return Term::style("unknown", Style::yellow);
    if (*bytes < 1) return Term::style("none", Style::dim);
    return Term::style(Term::size(*bytes), Style::yellow);
}

// Returns the sum it printed, or nothing when any part of it is unknown, so a caller can tell "no
// models" from "could not tell".
std::optional<std::int64_t> printModels() {
    std::cout << Term::style("Models on disk", Style::bold) << '\n';
    // The order matters: the asset type is asked for only once the load has succeeded.
    if (!UAFLoad() || !UAFAssetType("com.apple.modelcatalog")) {
        std::cout << Term::style("  Apple's asset service did not answer, so the sizes are unknown.",
                                 Style::dim)
                  << '\n';
        return std::nullopt;
    }
    std::optional<std::int64_t> total = 0;
    for (const auto& set : Catalog::availableModelSets()) {
        const auto bytes = Models::bytes(set.name);
        // An unknown size is not equal to 0, so it goes on to modelSize. A measured 0 with
        // something still in the folder gets its own words instead of "none", and adds 0 to the
        // total.
        const std::string cell = bytes == 0 && Models::holdsSomething(set.name)
                                     ? Term::style("files left in its folder", Style::yellow)
                                     : modelSize(bytes);
        std::cout << "  " << Term::pad(set.title, 40) << cell << '\n';
        // One unknown size makes the total unknown for good: after 5, unknown and 7 it is still
        // empty, not 12. The rows themselves are printed either way.
        total = total && bytes ? std::optional(*total + *bytes) : std::nullopt;
    }
    std::cout << "  " << Term::pad("Total", 40)
              << (total ? Term::style(Term::size(*total), Style::bold)
                        : Term::style("unknown", Style::yellow))
              << '\n';
    return total;
}

void warnPendingUpdate() {
    const auto update = PendingUpdate::slowed(Profile::installed());
    if (!update) return;
    std::cout
        << Term::style("!", Style::yellow) << " " << platform::visible(*update)
        << " is ready to install. Its download can stop for about 2 hours of awake time while macOS retries "
           "the blocked models, then it carries on by itself.\n"
        << Term::style("  To skip the wait: hushmark on, restart, update, then hushmark off.", Style::dim)
        << "\n\n";
}

void warnUnreadable(const platform::preferences::Pass& pass) {
    for (const auto& [file, problem] : pass.unreadable())
        Engine::warn(platform::shown(file) + " can't be read (" + problem +
                     "), so what it holds is shown as not set");
}

void status() {
    // Every state from one look at each preference file, and a word for each file that can't be read.
    const platform::preferences::Pass pass;
    const auto features = Catalog::availableFeatures();
    // Filled in the order of features, so the loop below can pair the two by index. Reading
    // everything before the header also puts the warnings above the report.
    std::vector<FeatureState> states;
    for (const auto& feature : features) states.push_back(Settings::state(feature));
    const auto marker = Profile::installed();
    warnUnreadable(pass);
    header();
    std::cout << Term::style("Features", Style::bold) << '\n';
    bool allOff = true;
    for (size_t at = 0; at < features.size(); ++at) {
        // An unknown state counts as not off, so the closing line never claims more than was read.
        allOff = allOff && (states[at] == FeatureState::lockedOff || states[at] == FeatureState::off);
        std::cout << "  " << Term::pad(features[at].title, 40) << stateWord(states[at]) << '\n';
    }
    std::cout << '\n';
    const auto total = printModels();
    // An empty total does not equal 0, so the note stays away when the sizes are unknown.
    if (total == 0 && marker.ai)
        std::cout << Term::style(
                         "  macOS removes deleted model files itself, so System Settings can count them for "
                         "a while.",
                         Style::dim)
                  << '\n';
    std::cout << '\n';
    warnPendingUpdate();
    // Switches that are all off are not enough: without both marker fields the report ends with
    // the hint to turn it off.
    if (marker.on && marker.ai && allOff) {
        std::cout << Term::style("Apple Intelligence is off.", Style::green)
                  << Term::style(" Undo with: " + undoHint(), Style::dim) << '\n';
        return;
    }
    std::cout << "Turn it off with: " << Term::style("hushmark", Style::bold) << '\n';
}

// A feature in the lockedOff state gets no warning here, and a kept name that matches no available
// feature is passed over silently.
void warnKeptButOff(const std::set<std::string>& kept) {
    for (const auto& feature : Catalog::availableFeatures())
        if (kept.count(feature.id) != 0 && Settings::state(feature) == FeatureState::off)
            std::cout << Term::style("!", Style::yellow) << " " << feature.title
                      << " is kept, but it is switched off. Turn it on in System Settings.\n";
}

int featuresOn() {
    int count = 0;
    // The comparison adds 1 or 0. Unknown adds nothing, so on, unknown and off give 1, and a
    // result of 0 does not prove that everything is off.
    for (const auto& feature : Catalog::availableFeatures())
        count += Settings::state(feature) == FeatureState::on;
    return count;
}

void features(bool json) {
    if (!json) {
        for (const auto& feature : Catalog::availableFeatures())
            std::cout << Term::pad(feature.id, 26) << feature.title << '\n';
        return;
    }
    // Made an array from the start, so an empty catalog prints as an empty list rather than null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& feature : Catalog::availableFeatures())
        list.push_back({{"id", feature.id}, {"title", feature.title}});
    std::cout << platform::prettyJson(list) << '\n';
}

} // namespace hushmark::Commands
