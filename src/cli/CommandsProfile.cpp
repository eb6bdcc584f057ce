// The steps around the user's click in System Settings, and the polling wait they share.
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"
#include "platform/Workspace.hpp"

#include <iostream>

namespace hushmark::Commands {

namespace {

using Term::Style;

const char* const spinner[] = {"\xe2\xa0\x8b", "\xe2\xa0\x99", "\xe2\xa0\xb9", "\xe2\xa0\xb8",
                               "\xe2\xa0\xbc", "\xe2\xa0\xb4", "\xe2\xa0\xa6", "\xe2\xa0\xa7",
                               "\xe2\xa0\x87", "\xe2\xa0\x8f"};
const std::string waitingLabel = "waiting for you in System Settings";

void clearSpinner() {
    if (Term::color()) std::cout << "\r\x1b[K" << std::flush;
}

} // namespace

void openProfileSettings() {
    if (platform::workspace::openAddress("x-apple.systempreferences:com.apple.Profiles-Settings.extension"))
        return;
    platform::workspace::openAddress("x-apple.systempreferences:com.apple.preferences.configurationprofiles");
}

void openFullDiskAccessSettings() {
    platform::workspace::openAddress(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
}

bool waitFor(const std::string& label, const std::function<bool()>& condition, double minutes) {
    const double deadline = platform::now() + minutes * 60;
    bool held = false;
    for (unsigned pass = 0; platform::now() < deadline; ++pass) {
        if (condition()) {
            held = true;
            break;
        }
        if (Term::color())
            std::cout << "\r  " << Term::style(std::string(spinner[pass % 10]) + " " + label, Style::dim)
                      << std::flush;
        platform::sleepFor(0.5);
    }
    clearSpinner();
    return held;
}

bool profileMatches(const Profile::Contents& wanted) {
    return Profile::installed().contents() == wanted;
}

bool installProfile(const Profile::Contents& contents) {
    const auto file = Profile::file();
    std::string problem;
    try {
        problem = platform::writeFileAtomically(file, Profile::data(contents));
    } catch (const std::exception& error) {
        problem = error.what();
    }
    if (!problem.empty()) {
        std::cout << Term::style("error: ", Style::red)
                  << platform::visible("could not write " + file.string() + ": " + problem) << '\n';
        return false;
    }
    platform::workspace::open(file);
    platform::sleepFor(1.0);
    openProfileSettings();
    std::cout << "System Settings is open. Double-click " << Term::style("Hushmark", Style::bold)
              << ", then click " << Term::style("Install", Style::bold) << ".\n";
    if (waitFor(
            waitingLabel, [&] { return profileMatches(contents); }, 10)) {
        std::cout << Term::style("\xe2\x9c\x93", Style::green) << " Profile installed\n";
        return true;
    }
    std::cout << "The profile is not installed yet. Run this again once it is.\n";
    return false;
}

bool removeProfile() {
    openProfileSettings();
    std::cout << "System Settings is open. Select " << Term::style("Hushmark", Style::bold) << ", then click "
              << Term::style("Remove", Style::bold) << ".\n"
              << Term::style("From a terminal instead: sudo profiles remove -identifier example.hushmark",
                             Style::dim)
              << '\n';
    if (waitFor(
            waitingLabel, [] { return !Profile::installed().on; }, 10)) {
        std::cout << Term::style("\xe2\x9c\x93", Style::green)
                  << " Profile removed. Your own settings apply again.\n";
        return true;
    }
    std::cout << "The profile is still installed. You can remove it in System Settings any time.\n";
    return false;
}

} // namespace hushmark::Commands
