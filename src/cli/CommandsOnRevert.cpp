// Giving back what the program changed: on (Apple Intelligence back on, tweaks kept) and revert (everything).
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "core/Engine.hpp"
#include "core/RunLocks.hpp"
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
    RunLocks locks;
    const Profile::Held& lock = *locks.profile(); // nothing gives the wait up
    const auto installed = Profile::installed();
    if (!installed.on || !installed.ai) {
        std::cout << "Hushmark isn't turning Apple Intelligence off, so there is nothing to undo.\n";
        return true;
    }
    const bool done = installed.tweaks.empty()
                          ? removeProfile(lock)
                          : installProfile(lock, Profile::Contents{std::nullopt, installed.tweaks});
    if (!done) return false;
    modelsComeBack();
    return true;
}

Outcome revert() {
    header();
    // The profile that goes is the one read here, after the local changes.
    RunLocks locks;
    const Profile::Held& lock = *locks.profile(); // nothing gives the waits up
    locks.journal();
    std::optional<std::string> unusable;
    const auto journal = Engine::loadJournal(&unusable);
    const auto installed = Profile::installed();
    if (journal.entries.empty() && !installed.on && !unusable) {
        std::cout << "Hushmark hasn't changed anything on this Mac, so there is nothing to undo.\n";
        return true;
    }
    // A journal that can't be used is never "nothing to undo": what it recorded can't be put back.
    auto problems = unusable ? Engine::Problems{*unusable} : Engine::Problems{};
    if (!journal.entries.empty()) {
        const auto undone = Engine::revertAll(*locks.heldJournal());
        problems.insert(problems.end(), undone.begin(), undone.end());
    }
    locks.releaseJournal(); // the wait for the profile's removal holds no other run's local changes up
    for (const auto& line : problems)
        std::cout << "  " << Term::style("!", Style::yellow) << " " << platform::visible(line) << '\n';
    if (!journal.entries.empty() && problems.empty())
        std::cout << Term::style("\xe2\x9c\x93", Style::green)
                  << " Settings changed outside the profile are back as they were\n";
    if (installed.on) {
        if (!removeProfile(lock)) return false;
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
