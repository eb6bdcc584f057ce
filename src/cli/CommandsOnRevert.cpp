// Giving back what the program changed: on (Apple Intelligence back on, tweaks kept) and revert (everything).
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "core/Engine.hpp"

#include <cstdlib>
#include <iostream>

namespace hushmark::Commands {

namespace {

using Term::Style;

void modelsComeBack() {
    std::cout << Term::style("macOS downloads the models again when you turn a feature back on.", Style::dim)
              << '\n';
}

} // namespace

void on() {
    header();
    const auto installed = Profile::installed();
    if (!installed.on || !installed.ai) {
        std::cout << "Hushmark isn't turning Apple Intelligence off, so there is nothing to undo.\n";
        return;
    }
    const bool done = installed.tweaks.empty()
                          ? removeProfile()
                          : installProfile(Profile::Contents{std::nullopt, installed.tweaks});
    if (!done) std::exit(1);
    modelsComeBack();
}

void revert() {
    header();
    const auto journal = Engine::loadJournal();
    const auto installed = Profile::installed();
    if (!journal.entries.empty()) {
        for (const auto& line : Engine::revertAll())
            std::cout << "  " << Term::style("!", Style::yellow) << " " << line << '\n';
        std::cout << Term::style("\xe2\x9c\x93", Style::green)
                  << " Settings changed outside the profile are back as they were\n";
    } else if (!installed.on) {
        std::cout << "Hushmark hasn't changed anything on this Mac, so there is nothing to undo.\n";
        return;
    }
    if (!installed.on) return;
    if (!removeProfile()) std::exit(1);
    modelsComeBack();
}

} // namespace hushmark::Commands
