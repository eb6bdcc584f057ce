// Model removal on the command line: the decision (remove, then wait for a known zero) and its report.
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "core/Catalog.hpp"
#include "core/Failure.hpp"
#include "platform/Text.hpp"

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

ModelRemovalResult
removeModels(const std::vector<std::string>& sets, std::optional<std::int64_t> before,
             const std::function<SetReasons(const std::vector<std::string>&)>& remove,
             const std::function<std::optional<std::int64_t>(const std::vector<std::string>&)>& total,
             const std::function<bool(const std::function<bool()>&)>& wait) {
    return Models::decideRemoval(sets, before, remove, total, wait);
}

Outcome deleteModels(const std::vector<std::string>& sets, const std::string& step) {
    Models::RemovalPlan plan;
    try {
        plan = Models::planRemoval(sets);
    } catch (const Failure& failure) {
        return Outcome::fatal(failure.description);
    }
    for (const auto& [set, reason] : plan.skipped)
        std::cout << "  " << Term::style("!", Style::yellow) << " " << titleOf(set)
                  << " stayed: " << Term::style(platform::visible(reason), Style::dim) << '\n';
    if (plan.matched.empty()) return true;
    if (!plan.available) {
        std::cout << "  " << Term::style("!", Style::yellow)
                  << " Apple's asset service is unavailable, so model removal could not be requested.\n";
        return false;
    }
    if (!plan.needed) return true;
    std::cout << Term::style(step, Style::bold) << "  Delete the models\n";

    ModelRemovalResult result;
    try {
        result = Models::removePlanned(
            plan, [](const std::function<bool()>& probe) { return waitFor("deleting", probe, 0.5); });
    } catch (const Failure& failure) {
        return Outcome::fatal(failure.description);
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
