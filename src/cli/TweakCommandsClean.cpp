// hushmark clean: the disk space to get back, and freeing the items named.
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "cli/TweakCommands.hpp"
#include "core/Storage.hpp"
#include "platform/Text.hpp"
#include "platform/Workspace.hpp"

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace hushmark::TweakCommands {

namespace {

using Term::Style;

const char* const check = "\xe2\x9c\x93";

std::string titles(const std::vector<StorageItem>& items, std::string_view separator) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : std::string(separator)) + item.title;
    return text;
}

void report(const std::vector<StorageItem>& items) {
    std::cout << Term::style("Space you can get back", Style::bold) << '\n';
    for (const auto& item : items) {
        // Snapshots are listed by their count, the other kinds by their size.
        const std::string amount = item.kind == StorageItem::Kind::snapshots
                                       ? std::to_string(item.count) + " snapshots"
                                       : Term::size(item.bytes);
        std::cout << "  " << Term::pad(item.id, 16) << Term::pad(item.title, 34) << amount << '\n';
        if (item.caveat) std::cout << "    " << Term::style(*item.caveat, Style::dim) << '\n';
    }
    std::cout << '\n';
}

} // namespace

// Measures, lists, and without names stops there. With names it checks them against that same
// scan, splits the choice into what goes to the Trash and what is deleted outright, asks, and then
// reports what the cleaning gave back.
Outcome clean(const std::vector<std::string>& ids, bool dryRun, bool yes) {
    Commands::header();
    // Flushed at once, since the scan that follows can take a while and the line would otherwise
    // wait in the buffer.
    std::cout << Term::style("Measuring...", Style::dim) << '\n' << std::flush;
    const auto items = Storage::scan();
    // Goes up one line and erases it, so the report takes the place of "Measuring...". It counts
    // on nothing else having been printed since; without colour the line simply stays.
    if (Term::color()) std::cout << "\x1b[1A\x1b[K";
    if (items.empty()) {
        std::cout << "Nothing to clean.\n";
        return true;
    }
    report(items);
    if (ids.empty()) {
        std::cout << Term::style("Move some to the Trash with: hushmark clean <names>", Style::dim) << '\n';
        return true;
    }

    // Every name is checked before anything is chosen, so one unknown name means that nothing is
    // removed.
    for (const auto& id : ids) {
        const bool listed =
            std::any_of(items.begin(), items.end(), [&](const StorageItem& i) { return i.id == id; });
        if (!listed) return Outcome::fatal(Term::quoted(id) + " is not in the list above");
    }
    std::vector<StorageItem> chosen;
    std::vector<StorageItem> outright;
    std::int64_t total = 0;
    std::int64_t toTrash = 0;
    // Walking the items instead of the names keeps the order of the list and counts an item once
    // even if it was named twice.
    for (const auto& item : items) {
        if (std::find(ids.begin(), ids.end(), item.id) == ids.end()) continue;
        chosen.push_back(item);
        total += item.bytes;
        // With 3 GB of files and 1 GB of another kind, total is 4 GB and toTrash 3 GB. The dry run
        // tells the first; the amount moved is worked out from the second.
        if (item.kind == StorageItem::Kind::files)
            toTrash += item.bytes;
        else
            outright.push_back(item);
    }

    // Printed ahead of both the dry run and the question, so that neither hides a deletion that
    // can't be taken back from the Trash.
    if (!outright.empty())
        std::cout << Term::style("!", Style::yellow) << " " << titles(outright, " and ")
                  << " are deleted right away, not moved to the Trash.\n";
    if (dryRun) {
        std::cout << Term::style("Dry run, nothing moved.", Style::bold) << " It would free about "
                  << Term::size(total) << ".\n";
        return true;
    }
    if (!yes) {
        if (::isatty(0) != 1) return Outcome::fatal("run it in a terminal, or add --yes");
        const std::string question = outright.empty() ? "Move " + titles(chosen, ", ") + " to the Trash?"
                                                      : "Remove " + titles(chosen, ", ") + "?";
        if (!Term::ask(question)) {
            std::cout << "Nothing moved.\n";
            return true;
        }
    }

    const auto result = Storage::clean(chosen);
    for (const auto& line : result.failures)
        std::cout << Term::style("!", Style::yellow) << " " << platform::visibleLines(line) << '\n';
    // Counted from what really left its place, so a refused or cancelled move is never reported as freed.
    const std::int64_t freed = std::max<std::int64_t>(0, toTrash - result.stayedBytes);
    // With 3 GB chosen for the Trash and 1 GB that stayed, this tells 2 GB. If all of it stayed,
    // the line is left out.
    if (freed >= 1)
        std::cout << Term::style(check, Style::green) << " Moved to the Trash. Empty the Trash to free about "
                  << Term::size(freed) << ".\n";
    // Failures are plain lines that don't say which kind of item they belong to, so a single one
    // is enough to leave this claim out.
    if (!outright.empty() && result.failures.empty())
        std::cout << Term::style(check, Style::green) << " Deleted " << titles(outright, " and ") << ".\n";
    if (result.protectedCount > 0)
        std::cout << Term::style("  " + std::to_string(result.protectedCount) +
                                     " item(s) macOS protects stayed where they were.",
                                 Style::dim)
                  << '\n';
    if (freed >= 1 && result.failures.empty())
        std::cout << Term::style("I make Hushmark by myself. If it was useful, you can sponsor it: " +
                                     platform::workspace::sponsorPage,
                                 Style::dim)
                  << '\n';
    // Items that macOS protects are told above but are not failures by themselves, so the command
    // can still finish with some left in place.
    return result.failures.empty();
}

} // namespace hushmark::TweakCommands
