// Model removal on the command line: the decision (remove, then wait for a known zero) and its report.
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "core/Catalog.hpp"
#include "core/Failure.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"
#include "uaf/UAF.hpp"

#include <algorithm>
#include <iostream>

namespace hushmark::Commands {

namespace {

using Term::Style;

std::string titleOf(const std::string& set) {
    auto row = Catalog::modelSet(set);
    return row ? row->title : set;
}

} // namespace

std::optional<std::int64_t> totalOf(const std::vector<std::string>& sets) {
    return Models::total(sets, Models::bytes);
}

ModelRemovalResult
removeModels(const std::vector<std::string>& sets, std::optional<std::int64_t> before,
             const std::function<SetReasons(const std::vector<std::string>&)>& remove,
             const std::function<std::optional<std::int64_t>(const std::vector<std::string>&)>& total,
             const std::function<bool(const std::function<bool()>&)>& wait) {
    if (sets.empty() || before == 0) return {before, 0, {}, true};
    ModelRemovalResult result{before, std::nullopt, remove(sets), false};
    result.confirmed = wait([&] {
        result.after = total(sets);
        return result.after == 0;
    });
    return result;
}

bool deleteModels(const std::vector<std::string>& sets, const std::string& step) {
    const bool available = !sets.empty() && UAFLoad() && UAFAssetType("com.apple.modelcatalog");
    Models::Matching split{sets, {}};
    if (available) {
        try {
            split = Models::matching(sets, UAFAssetType);
        } catch (const Failure& failure) {
            Term::fail(failure.description);
        }
    }
    for (const auto& [set, reason] : split.skipped)
        std::cout << "  " << Term::style("!", Style::yellow) << " " << titleOf(set)
                  << " stayed: " << Term::style(platform::visible(reason), Style::dim) << '\n';
    if (split.matched.empty()) return true;
    if (!available) {
        std::cout << "  " << Term::style("!", Style::yellow)
                  << " Apple's asset service is unavailable, so model removal could not be requested.\n";
        return false;
    }

    const auto before = totalOf(split.matched);
    // A set that reads 0 while its folder still holds files is removed all the same: the files are
    // what the status report and the dry run show.
    const bool leftovers = before == 0 && Models::anyFolderHoldsFiles(split.matched);
    if (before == 0 && !leftovers) return true;
    std::cout << Term::style(step, Style::bold) << "  Delete the models\n";

    ModelRemovalResult result;
    try {
        result = removeModels(
            split.matched, leftovers ? std::nullopt : before,
            [](const std::vector<std::string>& names) {
                return Models::remove(names, 120, {5, 15});
            },
            totalOf, [](const std::function<bool()>& probe) { return waitFor("deleting", probe, 0.5); });
        if (leftovers) result.before = before;
    } catch (const Failure& failure) {
        Term::fail(failure.description);
    }

    for (const auto& [set, reason] : result.failures)
        std::cout << "  " << Term::style("!", Style::yellow) << " Removal request for " << titleOf(set)
                  << ": " << Term::style(platform::visible(reason), Style::dim) << '\n';
    if (!result.before || !result.after) {
        std::cout << "  "
                  << Term::style(
                         "The amount deleted is unknown because the asset service did not report all sizes.",
                         Style::dim)
                  << '\n';
    } else {
        const auto mark =
            result.complete() ? Term::style("\xe2\x9c\x93", Style::green) : Term::style("!", Style::yellow);
        std::cout << "  " << mark << " Deleted "
                  << Term::size(std::max<std::int64_t>(*result.before - *result.after, 0)) << '\n';
    }
    if (!result.after)
        std::cout << "  " << Term::style("!", Style::yellow)
                  << " The remaining model sizes are unknown; removal could not be confirmed.\n";
    else if (*result.after > 0)
        std::cout << "  " << Term::style("!", Style::yellow) << " " << Term::size(*result.after)
                  << " of selected models remain.\n";
    if (result.confirmed && result.failures.empty() && result.after == 0)
        std::cout << "    "
                  << Term::style(
                         "macOS removes the files itself, so System Settings can count them under Apple "
                         "Intelligence for a while.",
                         Style::dim)
                  << '\n';
    else if (!result.confirmed)
        std::cout << "  " << Term::style("!", Style::yellow)
                  << " Timed out waiting to confirm that the selected models were removed.\n";
    return result.complete();
}

} // namespace hushmark::Commands
