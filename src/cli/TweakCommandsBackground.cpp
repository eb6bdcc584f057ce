// hushmark background: other apps' launch agents and daemons, listed or switched off and on.
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "cli/TweakCommands.hpp"
#include "core/BackgroundItems.hpp"
#include "core/Engine.hpp"
#include "platform/Text.hpp"

#include <iostream>
#include <unistd.h>

namespace hushmark::TweakCommands {

namespace {

using Term::Style;

const char* const check = "\xe2\x9c\x93";

// Labels come from other apps, so they are made visible before they reach the question or the
// result line.
std::string joined(const std::vector<BackgroundItem>& items, std::string_view separator) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : std::string(separator)) + platform::visible(item.label);
    return text;
}

void warn(const std::string& line) {
    std::cout << Term::style("!", Style::yellow) << " " << platform::visible(line) << '\n';
}

// What the scan couldn't read, so a list without those items isn't taken for the whole of it.
void tellUnreadable(const std::vector<BackgroundItems::Unreadable>& unreadable) {
    for (const auto& place : unreadable) warn(place.line);
}

// A list is all it does, and it always can: what it couldn't read is told, and the status is 0.
bool list(const std::vector<BackgroundItem>& items, const std::set<std::string>& user,
          const std::set<std::string>& system, const std::vector<BackgroundItems::Unreadable>& unreadable) {
    Commands::header();
    if (items.empty()) {
        std::cout << "No background items from other apps.\n";
        tellUnreadable(unreadable);
        return true;
    }
    std::cout << Term::style("Background items from other apps", Style::bold) << '\n';
    for (const auto& item : items) {
        // The same label can stand in both domains, so an item is looked up only in its own:
        // switched off for the system, it can still be on for the user.
        const bool off = (item.system ? system : user).count(item.label) != 0;
        // Text is padded first and styled afterwards. The other way round, the colour codes would
        // count towards the width and the columns would shift.
        std::cout << "  " << Term::pad(platform::visible(item.label), 48)
                  << Term::pad(platform::visible(item.owner()), 22)
                  << (off ? Term::style(Term::pad("off", 5), Style::dim)
                          : Term::style(Term::pad("on", 5), Style::green))
                  << (item.isUpdater() ? Term::style("updater", Style::dim)
                                       : Term::style("helper", Style::yellow));
        if (item.system) std::cout << Term::style("  (all users)", Style::dim);
        if (item.isLeftover()) std::cout << Term::style("  (left over)", Style::dim);
        std::cout << '\n';
    }
    std::cout << '\n';
    tellUnreadable(unreadable);
    std::cout << Term::style("Turning off a helper can stop its app working, for example a VPN or Docker.",
                             Style::dim)
              << '\n'
              << Term::style("Turn one off with: hushmark background off <label>", Style::dim) << '\n';
    return true;
}

// Needs at least one argument, the action; background sends an empty list elsewhere. Names are
// matched first, then come warnings and the question, and only then the change.
Outcome switchItems(const std::vector<BackgroundItem>& items, const std::vector<std::string>& arguments,
                    bool yes, const std::vector<BackgroundItems::Unreadable>& unreadable) {
    // Whatever isn't "off" means on here, which holds because background has already refused other
    // words.
    const bool off = arguments.front() == "off";
    const std::set<std::string> names(arguments.begin() + 1, arguments.end());
    std::vector<BackgroundItem> chosen;
    std::set<std::string> found;
    // Walks the items, not the names, so a label that belongs to both a user item and a system
    // item chooses both, and a label typed twice chooses nothing twice.
    for (const auto& item : items) {
        if (names.count(item.label) == 0) continue;
        chosen.push_back(item);
        found.insert(item.label);
    }
    // One unknown name stops the whole command: with "a" found and "b" not, "a" isn't switched
    // either.
    for (const auto& name : names) {
        if (found.count(name) != 0) continue;
        // It may be in what couldn't be read.
        tellUnreadable(unreadable);
        return Outcome::fatal("there is no background item called " + Term::quoted(name));
    }
    // Reached with an action and no names, such as "background off": both loops above then have
    // nothing to do.
    if (chosen.empty()) return Outcome::fatal("name the items, as listed by: hushmark background");

    // Comes before the question, so the answer is given knowing the risk. With --yes the warnings
    // are still printed.
    if (off)
        for (const auto& item : chosen)
            if (auto warning = item.warning()) warn(item.label + ": " + *warning);

    if (!yes) {
        if (::isatty(0) != 1) return Outcome::fatal("run it in a terminal, or add --yes");
        if (!Term::ask(std::string(off ? "Turn off " : "Turn on ") + joined(chosen, ", ") + "?")) {
            std::cout << "Nothing changed.\n";
            return true;
        }
    }

    // Taken only after the answer, so an open question doesn't block other runs, and held until
    // the function returns, which covers the change itself.
    const Engine::JournalLock lock;
    const auto problems = BackgroundItems::set(*lock.held(), chosen, off);
    for (const auto& line : problems) warn(line);
    // With any problem the success line is left out, because it would name every chosen item, also
    // those that may not have switched.
    if (!problems.empty()) return false;
    std::cout << Term::style(check, Style::green) << " " << (off ? "Turned off: " : "Turned on: ")
              << joined(chosen, ", ") << '\n';
    return true;
}

} // namespace

Outcome background(const std::vector<std::string>& arguments, bool yes) {
    // The action is checked before the scan, so a mistyped word fails without looking at any item.
    if (!arguments.empty() && arguments.front() != "off" && arguments.front() != "on")
        return Outcome::fatal("unknown action " + Term::quoted(arguments.front()) + ", use off or on");
    std::vector<BackgroundItems::Unreadable> unreadable;
    const auto items = BackgroundItems::scan(&unreadable);
    // Off is not read from the items themselves: it is the set of disabled labels of each domain,
    // the user's and the system's, which list compares with the items. Switching doesn't use these
    // sets, so an item already off can be chosen again.
    const auto user = BackgroundItems::disabled(Engine::guiDomain());
    const auto system = BackgroundItems::disabled("system");
    if (arguments.empty()) return list(items, user, system, unreadable);
    return switchItems(items, arguments, yes, unreadable);
}

} // namespace hushmark::TweakCommands
