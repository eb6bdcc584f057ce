// The off command: overview, dry run, question, profile approval, model deletion and summary.
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "core/Catalog.hpp"
#include "core/Failure.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"
#include "platform/Workspace.hpp"
#include "uaf/UAF.hpp"

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace hushmark::Commands {

namespace {

using Term::Style;

const std::string check = "\xe2\x9c\x93";

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

// The sets the dry run would delete, and the lines for those it would leave.
void printDryRunModels(const std::vector<std::string>& sets, bool available) {
    std::vector<std::string> deleting = sets;
    SetReasons staying;
    if (available) {
        try {
            auto split = Models::matching(sets, UAFAssetType);
            staying = split.skipped;
            deleting.clear();
            for (const auto& name : split.matched)
                if (Models::holdsSomething(name)) deleting.push_back(name);
        } catch (const Failure&) {
            deleting = sets;
        }
    }
    std::cout << "Models it would delete:    " << (deleting.empty() ? "none" : joined(deleting, ", "))
              << '\n';
    for (const auto& [name, reason] : staying)
        std::cout << "  " << Term::style("!", Style::yellow) << " " << Catalog::modelSet(name)->title
                  << " would stay: " << Term::style(platform::visible(reason), Style::dim) << '\n';
}

// Step 1 of the plan made under the profile lock, so a profile another run installed meanwhile keeps
// its tweaks; `document` is the profile built before the question, for `built`. Not finished when it
// was not approved in time.
Outcome profileStep(Run& run, const Plan& plan, const Profile::Contents& built, const std::string& document) {
    if (!plan.profile) {
        std::cout << Term::style(check, Style::green) << " The profile is already installed\n";
        return true;
    }
    std::cout << Term::style("Step 1 of 2", Style::bold) << "  Approve the profile\n";
    const auto instructions = [] {
        std::cout << "  System Settings is open. Double-click " << Term::style("Hushmark", Style::bold)
                  << ", then click " << Term::style("Install", Style::bold) << ".\n";
    };
    const auto outcome = approve(run, instructions, plan.profile == built ? &document : nullptr);
    if (outcome.unwritten)
        return Outcome::fatal("could not write " + platform::shown(Profile::file()) + ": " +
                              *outcome.unwritten);
    if (outcome.refused) return Outcome::fatal(*outcome.refused);
    if (!outcome.done) {
        std::cout << "  The profile is not installed yet. Run this again once it is, and it picks up "
                     "from here.\n";
        return false;
    }
    std::cout << "  " << Term::style(check, Style::green) << " Profile installed\n";
    return true;
}

void closingHints(const std::set<std::string>& keep) {
    warnKeptButOff(keep);
    warnPendingUpdate();
    std::cout << Term::style("Check it with: hushmark status    Undo with: " + undoHint(), Style::dim)
              << '\n';
}

} // namespace

Outcome off(const std::set<std::string>& keep, bool dryRun, bool yes) {
    header();
    const auto available = Catalog::availableFeatures();
    for (const auto& id : keep)
        if (std::none_of(available.begin(), available.end(), [&](const Feature& f) { return f.id == id; }))
            return Outcome::fatal("there is no feature called " + Term::quoted(id) +
                                  " on this version of macOS. The names are listed by: hushmark features");

    const auto installed = Profile::installed();
    const Plan overview = Plan::off(keep, installed);
    const auto& sets = overview.models;
    const bool serviceAvailable = UAFLoad() && UAFAssetType("com.apple.modelcatalog");
    // An unknown size makes the whole total unknown; without the service nothing can be measured.
    const auto measured =
        sets.empty() || serviceAvailable ? Models::total(sets, Models::bytes) : std::nullopt;
    const bool known = measured.has_value();
    const std::int64_t total = measured.value_or(0);

    const bool matches = !overview.profile;
    const std::string title = keep.empty() ? "Apple Intelligence is off." : "The selected features are off.";

    if (matches && known && total == 0) {
        std::cout << Term::style(title, Style::green)
                  << " No models remain in the sets selected for removal.\n";
        if (!sets.empty())
            std::cout << Term::style(
                             "macOS removes deleted model files itself, so System Settings can count them "
                             "for a while.",
                             Style::dim)
                      << '\n';
        closingHints(keep);
        return true;
    }

    std::cout
        << (matches ? "The profile is installed. Checking the selected models."
                    : "Checking Apple Intelligence and its models.")
        << '\n'
        << "  " << Term::pad("Features on", 20) << featuresOn() << " of " << available.size() << '\n'
        << "  " << Term::pad("Models on disk", 20) << (known ? Term::size(total) : "unknown") << "\n\n"
        << "Turning it off will:\n"
        << "  \xc2\xb7 switch off Siri, Writing Tools, Genmoji, Image Playground, summaries and ChatGPT";
    if (!keep.empty())
        std::cout << Term::style(" (keeping " +
                                     joined(std::vector<std::string>(keep.begin(), keep.end()), ", ") + ")",
                                 Style::dim);
    std::cout << '\n';
    if (known)
        std::cout << "  \xc2\xb7 delete " << Term::style(Term::size(total), Style::bold)
                  << " of models and stop macOS downloading them again\n";
    else if (serviceAvailable)
        std::cout
            << "  \xc2\xb7 request model removal and block downloads (the current model sizes are unknown)\n";
    else
        std::cout
            << "  \xc2\xb7 stop model downloads (Apple's asset service is unavailable, so removal cannot be "
               "requested)\n";
    if (!matches)
        std::cout
            << "  \xc2\xb7 ask you to approve one profile in System Settings (macOS requires that click)\n";
    std::cout << '\n' << Term::style("Everything comes back with: " + undoHint(), Style::dim) << "\n\n";

    const Profile::Contents wanted{keep, installed.tweaks};
    std::string profile;
    try {
        profile = Profile::data(wanted);
    } catch (const std::exception& error) {
        return Outcome::fatal(std::string("could not build the profile: ") + error.what());
    }

    if (dryRun) {
        const auto folder = platform::temporaryFolder();
        const auto file = folder.value_or(std::filesystem::path()) / "Hushmark.mobileconfig";
        const std::string problem = folder ? platform::writeFileAtomically(file, profile)
                                           : "there is no temporary folder of yours to write it to";
        std::cout << Term::style("Dry run, nothing changed.", Style::bold) << '\n'
                  << "Profile it would install:  ";
        // Never the path of a file that isn't there.
        if (problem.empty())
            std::cout << platform::visible(platform::shown(file)) << '\n';
        else
            std::cout << Term::style("!", Style::yellow) << " "
                      << platform::visible("could not write " + platform::shown(file) + ": " + problem)
                      << '\n';
        printDryRunModels(sets, serviceAvailable);
        return problem.empty();
    }

    if (!yes) {
        if (::isatty(0) != 1) return Outcome::fatal("run it in a terminal, or add --yes");
        if (!Term::ask("Turn Apple Intelligence off?")) {
            std::cout << "Nothing changed.\n";
            return true;
        }
        std::cout << '\n';
    }

    Run run;
    const Plan& plan =
        *run.plan([&] { return Plan::off(keep, Profile::installed()); }, RunLocks::Needs::profile);
    if (const auto approved = profileStep(run, plan, wanted, profile); !approved.finished()) return approved;

    const auto deletion = deleteModels(run.models().value_or(std::vector<std::string>{}), "Step 2 of 2");
    if (deletion.error()) return deletion;
    const bool deleted = deletion.finished();
    std::cout << '\n';
    if (deleted)
        std::cout << Term::style("Done.", Style::green) << " " << title << '\n'
                  << Term::style("I make Hushmark by myself. If it was useful, you can sponsor it: " +
                                     platform::workspace::sponsorPage,
                                 Style::dim)
                  << '\n';
    else
        std::cout << Term::style("Incomplete.", Style::yellow) << " " << title
                  << " The profile remains installed; model removal is incomplete.\n";
    closingHints(keep);
    return deleted;
}

} // namespace hushmark::Commands
