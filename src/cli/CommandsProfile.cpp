// The steps around the user's click in System Settings, and the polling wait they share.
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "core/ProfileStep.hpp"
#include "platform/Clock.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"
#include "platform/Workspace.hpp"

#include <iostream>

namespace hushmark::Commands {

namespace {

using Term::Style;

const std::string waitingLabel = "waiting for you in System Settings";

void clearSpinner() {
    if (Term::color()) std::cout << "\r\x1b[K" << std::flush;
}

// The terminal's view of a wait: a spinner frame after every reading, only when output takes colour,
// fitted to the terminal's width of that moment, so a carriage return always reaches its start.
std::function<void(unsigned)> spinnerFor(const std::string& label) {
    if (!Term::color()) return nullptr;
    return [label](unsigned pass) {
        if (const auto frame = Term::spinnerFrame(pass, label, Term::columns()))
            std::cout << "\r  " << Term::style(*frame, Style::dim) << std::flush;
    };
}

} // namespace

bool waitFor(const std::string& label, const std::function<bool()>& condition, double minutes) {
    const bool held = platform::poll(condition, minutes * 60, 0.5, nullptr, spinnerFor(label));
    clearSpinner();
    return held;
}

namespace {

// A profile step that could not go ahead: its one line, on standard output so the run goes on to
// its verdict.
bool stepFailed(const std::string& line) {
    std::cout << Term::style("error: ", Style::red) << platform::visible(line) << '\n';
    return false;
}

Profile::Approval approval(const std::function<void()>& instructions) {
    Profile::Approval approval;
    approval.openSettings = platform::workspace::openProfileSettings;
    approval.waiting = instructions;
    approval.pass = spinnerFor(waitingLabel);
    return approval;
}

} // namespace

Profile::StepOutcome approve(Run& run, const std::function<void()>& instructions,
                             const std::string* document) {
    auto outcome = *run.profile(approval(instructions), document);
    // Only a step that waited showed its spinner.
    if (!outcome.unwritten && !outcome.refused) clearSpinner();
    return outcome;
}

bool installProfile(Run& run) {
    const auto outcome = approve(run, [] {
        std::cout << "System Settings is open. Double-click " << Term::style("Hushmark", Style::bold)
                  << ", then click " << Term::style("Install", Style::bold) << ".\n";
    });
    if (outcome.unwritten)
        return stepFailed("could not write " + platform::shown(Profile::file()) + ": " + *outcome.unwritten);
    if (outcome.refused) return stepFailed(*outcome.refused);
    if (outcome.done) {
        std::cout << Term::style("\xe2\x9c\x93", Style::green) << " Profile installed\n";
        return true;
    }
    std::cout << "The profile is not installed yet. Run this again once it is.\n";
    return false;
}

bool removeProfile(Run& run) {
    const auto outcome = approve(run, [] {
        std::cout << "System Settings is open. Select " << Term::style("Hushmark", Style::bold)
                  << ", then click " << Term::style("Remove", Style::bold) << ".\n"
                  << Term::style("From a terminal instead: sudo profiles remove -identifier example.hushmark",
                                 Style::dim)
                  << '\n';
    });
    if (outcome.refused) return stepFailed(*outcome.refused);
    if (outcome.done) {
        std::cout << Term::style("\xe2\x9c\x93", Style::green)
                  << " Profile removed. Your own settings apply again.\n";
        return true;
    }
    std::cout << "The profile is still installed. You can remove it in System Settings any time.\n";
    return false;
}

} // namespace hushmark::Commands
