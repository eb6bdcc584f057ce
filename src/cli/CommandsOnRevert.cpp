// Giving back what the program changed: on (Apple Intelligence back on, tweaks kept) and revert (everything).
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "core/Engine.hpp"
#include "platform/Text.hpp"

#include <iostream>

namespace hushmark::Commands {

namespace {

using Term::Style;

void modelsComeBack() {
    std::cout << Term::style("macOS downloads the models again when you turn a feature back on.", Style::dim)
              << '\n';
}

} // namespace

Outcome on() {
    header();
    Run run;
    const Plan& plan = *run.plan([] { return Plan::on(Profile::installed()); }, RunLocks::Needs::profile);
    if (!plan.profile) {
        std::cout << "Hushmark isn't turning Apple Intelligence off, so there is nothing to undo.\n";
        return true;
    }
    if (!(plan.removesProfile() ? removeProfile(run) : installProfile(run))) return false;
    modelsComeBack();
    return true;
}

Outcome revert() {
    header();
    // The journal as this run finds it, for what it says about itself; the local step loads its own.
    Engine::Journal journal;
    std::optional<std::string> unusable;
    Profile::Installed installed;
    Run run;
    // The profile that goes is the one read here: no other run changes it until this one's wait ends.
    const Plan& plan = *run.plan(
        [&] {
            journal = Engine::loadJournal(&unusable);
            installed = Profile::installed();
            return Plan::undoAll(!journal.entries.empty(), installed);
        },
        RunLocks::Needs::both);
    if (journal.entries.empty() && !installed.on && !unusable) {
        std::cout << "Hushmark hasn't changed anything on this Mac, so there is nothing to undo.\n";
        return true;
    }
    // A journal that can't be used is never "nothing to undo": what it recorded can't be put back.
    auto problems = unusable ? Engine::Problems{*unusable} : Engine::Problems{};
    const auto undone = run.local();
    problems.insert(problems.end(), undone.begin(), undone.end());
    for (const auto& line : problems)
        std::cout << "  " << Term::style("!", Style::yellow) << " " << platform::visible(line) << '\n';
    if (!journal.entries.empty() && problems.empty())
        std::cout << Term::style("\xe2\x9c\x93", Style::green)
                  << " Settings changed outside the profile are back as they were\n";
    if (plan.profile) {
        if (!removeProfile(run)) return false;
        modelsComeBack();
    }
    if (!problems.empty()) {
        std::cout << Term::style("Incomplete.", Style::yellow)
                  << " What is listed above is not back yet; run this again once it is fixed.\n";
        return false;
    }
    return true;
}

} // namespace hushmark::Commands
