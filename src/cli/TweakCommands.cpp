// The tweaks, apply and undo commands, and the run of a plan they share.
#include "cli/TweakCommands.hpp"

#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "core/Catalog.hpp"
#include "core/Engine.hpp"
#include "core/Run.hpp"
#include "core/Snapshot.hpp"
#include "core/Tweaks.hpp"
#include "platform/Json.hpp"
#include "platform/Preferences.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace hushmark::TweakCommands {

namespace {

using Term::Style;

std::string stateWord(TweakState state) {
    switch (state) {
    case TweakState::applied:
        return Term::style("done", Style::green);
    case TweakState::notApplied:
        return Term::style("not applied", Style::dim);
    case TweakState::partial:
        return Term::style("partly", Style::yellow);
    case TweakState::managed:
        return Term::style("managed by another profile", Style::yellow);
    case TweakState::unsupported:
        return Term::style("needs a newer macOS", Style::dim);
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new state has no word here.
    return "";
}

// The kept features of an installed profile that turns Apple Intelligence off (staleness not looked at).
std::optional<std::set<std::string>> installedKept(const Snapshot& snapshot) {
    if (snapshot.profile.on && snapshot.profile.ai) return snapshot.profile.kept;
    return std::nullopt;
}

// The named tweaks another profile holds: a plan leaves them out, so without a word the run would say
// they are already that way. `applied` is what was asked of them.
std::vector<Planned::Held> heldByAnother(const std::set<std::string>& named, bool applied,
                                         const Snapshot& snapshot) {
    std::vector<Planned::Held> held;
    for (const auto& tweak : Tweaks::all()) {
        // Only tweaks that were named count: one held by another profile that nobody asked about
        // neither prints a line nor makes the run incomplete.
        if (named.count(tweak.id) == 0 || snapshot.state(tweak) != TweakState::managed) continue;
        // Each change must match what was asked: in effect for an apply, not in effect for an
        // undo. A tweak with one of its two changes in effect is therefore not as asked either
        // way.
        const auto inEffect = [&](const Change& change) { return snapshot.applied(change) == applied; };
        held.push_back({tweak, std::all_of(tweak.changes.begin(), tweak.changes.end(), inEffect)});
    }
    return held;
}

// A line for each held tweak; whether every one is held as it was asked to be.
bool tellHeld(const std::vector<Planned::Held>& held) {
    for (const auto& [tweak, asAsked] : held)
        std::cout << Term::style("!", Style::yellow) << " " << tweak.title
                  << ": another profile holds this setting, so Hushmark can't change it\n";
    // True for an empty list, so a run with nothing held starts out as asked.
    return std::all_of(held.begin(), held.end(), [](const Planned::Held& one) { return one.asAsked; });
}

// The undo hint goes with both outcomes, because an incomplete run may still have changed a part.
void verdict(bool done) {
    std::cout << '\n'
              << (done ? Term::style("Done.", Style::green) : Term::style("Incomplete.", Style::yellow))
              << Term::style("  Undo everything with: " + Commands::undoHint(), Style::dim) << '\n';
}

} // namespace

void list(bool json) {
    // Every tweak's state from one look at each preference file.
    const platform::preferences::Pass pass;
    // The pass above must exist before this read and stay alive until warnUnreadable has been
    // given it.
    const auto snapshot = Snapshot::read();
    std::map<std::string, TweakState> states;
    // Each state is worked out once, here, and both the JSON and the text below take it from the
    // map. Both look it up with at(), which throws for an id that isn't in it.
    for (const auto& tweak : Tweaks::all()) states.emplace(tweak.id, snapshot.state(tweak));
    Commands::warnUnreadable(pass);
    // The JSON branch returns before the header and the closing hint, so neither of them mixes
    // with the document on standard output.
    if (json) {
        nlohmann::json items = nlohmann::json::array();
        for (const auto& tweak : Tweaks::all()) {
            std::vector<std::string> presets;
            for (Preset preset : tweak.presets) presets.emplace_back(rawValue(preset));
            // Sorted by raw name, so the order in the JSON doesn't depend on the order in which a
            // tweak keeps its presets.
            std::sort(presets.begin(), presets.end());
            items.push_back({{"id", tweak.id},
                             {"group", std::string(rawValue(tweak.group))},
                             {"title", tweak.title},
                             {"state", std::string(name(states.at(tweak.id)))},
                             {"profile", tweak.inProfile()},
                             {"presets", presets}});
        }
        std::cout << platform::prettyJson(items) << '\n';
        return;
    }
    Commands::header();
    for (TweakGroup group : allTweakGroups) {
        std::cout << Term::style(title(group), Style::bold) << '\n';
        // One walk over all tweaks for each group: groups come in the order of allTweakGroups, and
        // the tweaks of a group in the order of Tweaks::all(). The state goes last because it
        // carries colour codes, which would upset the padding of a column after it.
        for (const auto& tweak : Tweaks::all())
            if (tweak.group == group)
                std::cout << "  " << Term::pad(tweak.id, 22) << Term::pad(tweak.title, 46)
                          << stateWord(states.at(tweak.id)) << '\n';
        std::cout << '\n';
    }
    std::cout
        << Term::style(
               "Apply some with: hushmark apply <names>   or a preset: hushmark apply --preset recommended",
               Style::dim)
        << '\n';
}

// Prints only, and skips the heading of a part that has nothing in it. The run calls it before the
// question, so what is shown here is what the user agrees to.
void describe(const Plan& plan) {
    if (!plan.apply.empty()) {
        std::cout << Term::style("Apply", Style::bold) << '\n';
        for (const auto& tweak : plan.apply) {
            std::cout << "  " << Term::style("+", Style::green) << " " << tweak.title << '\n';
            for (const auto& change : tweak.changes)
                std::cout << "      " << Term::style(platform::visible(command(change)), Style::dim) << '\n';
            if (tweak.caveat) std::cout << "      " << Term::style(*tweak.caveat, Style::yellow) << '\n';
        }
    }
    if (!plan.revert.empty()) {
        std::cout << Term::style("Undo", Style::bold) << '\n';
        for (const auto& tweak : plan.revert)
            std::cout << "  " << Term::style("-", Style::yellow) << " " << tweak.title << '\n';
    }
    if (plan.profile)
        std::cout << Term::style("Profile", Style::bold) << '\n'
                  << "  "
                  << (plan.removesProfile()
                          ? "remove the Hushmark profile"
                          : "install the updated profile (macOS asks you to approve it in System Settings)")
                  << '\n';
    if (!plan.models.empty()) {
        std::cout << Term::style("Models", Style::bold) << '\n';
        for (const auto& name : plan.models) {
            // A name the catalog doesn't know is shown as it is, so no deletion is left out of the
            // listing.
            const auto set = Catalog::modelSet(name);
            std::cout << "  delete " << (set ? set->title : name) << '\n';
        }
    }
    std::cout << '\n';
}

// Plans, tells what another profile holds, shows the plan, asks, then works in a fixed order:
// local changes, profile, models. Returning true means that nothing asked for was left undone,
// which covers an empty plan and a declined question; false means incomplete, and a fatal outcome
// carries a message for the caller.
Outcome run(const Planner& planner, bool dryRun, bool yes, const std::string& verb) {
    Commands::header();
    std::vector<Planned::Held> held;
    // The engine's run wants a plan alone, so the held tweaks leave through the captured variable.
    // Each call replaces them, and held belongs to the latest plan made.
    const auto planOnly = [&] {
        auto planned = planner();
        held = std::move(planned.held);
        return std::move(planned.plan);
    };
    // A dry run writes nothing, not even the lock files: it shows the plan of this moment.
    Run run;
    const Plan* plan = run.plan(planOnly, dryRun ? RunLocks::Needs::nothing : RunLocks::Needs::journal);
    // Has to follow the planning, which is what fills held.
    bool asAsked = tellHeld(held);
    if (plan->empty()) {
        // An empty plan isn't yet a success: if the one tweak named is held the other way by
        // another profile, there is nothing to do and the request still isn't met.
        if (!asAsked) {
            if (dryRun)
                std::cout << '\n' << Term::style("Dry run, nothing changed.", Style::bold) << '\n';
            else
                verdict(false);
            return false;
        }
        // The second sentence is left out when tweaks are held, since their own lines have already
        // explained them.
        std::cout << Term::style("Nothing to change.", Style::green)
                  << (held.empty() ? " Everything named is already that way." : "") << '\n';
        return true;
    }
    if (!held.empty()) std::cout << '\n';
    describe(*plan);
    if (dryRun) {
        std::cout << Term::style("Dry run, nothing changed.", Style::bold) << '\n';
        return asAsked;
    }
    if (!yes) {
        // Without a terminal on standard input nobody could answer, so the run stops here, before
        // any change, instead of taking silence for a no.
        if (::isatty(0) != 1) return Outcome::fatal("run it in a terminal, or add --yes");
        // Lets other runs go on while the question is open. From here on the plan on screen may be
        // out of date.
        run.release();
        if (!Term::ask(verb + " these changes?")) {
            std::cout << "Nothing changed.\n";
            return true;
        }
        std::cout << '\n';
        // Takes the locks again and plans from the state after the answer: a tweak that another
        // run applied meanwhile is then not overwritten by the older plan. The old pointer must
        // not be used past this line.
        plan = run.plan(planOnly);
        // held was replaced by the new planning, so the answer is worked out again, this time
        // without printing the lines twice.
        asAsked = std::all_of(held.begin(), held.end(), [](const Planned::Held& one) { return one.asAsked; });
    }

    const auto problems = run.local();
    for (const auto& line : problems)
        std::cout << "  " << Term::style("!", Style::yellow) << " " << platform::visible(line) << '\n';
    const auto local = [](const Tweak& tweak) { return !tweak.inProfile(); };
    // Said only when a tweak outside the profile was applied or undone; a plan that touches
    // profile tweaks alone has changed no settings at this point.
    if (problems.empty() && (std::any_of(plan->apply.begin(), plan->apply.end(), local) ||
                             std::any_of(plan->revert.begin(), plan->revert.end(), local)))
        std::cout << Term::style("\xe2\x9c\x93", Style::green) << " Settings changed\n";

    bool profileOk = true;
    if (plan->profile)
        profileOk = plan->removesProfile() ? Commands::removeProfile(run) : Commands::installProfile(run);
    // Model sets are never touched after a failed local change or profile step.
    bool result = problems.empty() && profileOk;
    if (result && !plan->models.empty()) {
        const auto deletion =
            Commands::deleteModels(run.models().value_or(std::vector<std::string>{}), "Models");
        // An error goes back as it is, without a verdict; a deletion that merely didn't finish
        // turns the verdict to incomplete.
        if (deletion.error()) return deletion;
        result = deletion.finished();
    }
    // Joined in last, so a tweak held by another profile makes the run incomplete but doesn't keep
    // the models from being deleted.
    result = result && asAsked;
    verdict(result);
    return result;
}

Outcome apply(const std::vector<std::string>& ids, std::optional<Preset> preset, bool dryRun, bool yes) {
    std::set<std::string> named;
    // All names are checked before the planning starts, so one misspelt name among several changes
    // nothing. The set folds names given twice, or given and also in the preset, into one.
    for (const auto& id : ids) {
        const Tweak* tweak = Tweaks::tweak(id);
        if (tweak == nullptr)
            return Outcome::fatal("there is no tweak called " + Term::quoted(id) +
                                  ". The names are listed by: hushmark tweaks");
        named.insert(tweak->id);
    }
    if (preset)
        for (const auto& tweak : Tweaks::preset(*preset)) named.insert(tweak.id);
    if (named.empty()) return Outcome::fatal("name the tweaks to apply, or a preset with --preset");

    // The planner may be called twice, before and after the question, so it reads a new snapshot
    // each time. Its captures by reference hold because run calls it before returning.
    return run(
        [&] {
            const auto snapshot = Snapshot::read();
            auto ai = installedKept(snapshot);
            // Only when no such profile is installed: one that already keeps some features passes
            // its own set on, and the preset doesn't empty it.
            if (preset && !ai) ai = std::set<std::string>{}; // a preset turns Apple Intelligence off too
            // The plan is given the whole set wanted afterwards, not just the additions: with A
            // and B applied, applying C asks for A, B and C.
            auto wanted = snapshot.appliedTweaks();
            wanted.insert(named.begin(), named.end());
            return Planned{Plan::make(wanted, ai, {}, snapshot), heldByAnother(named, true, snapshot)};
        },
        dryRun, yes, "Apply");
}

Outcome undo(const std::vector<std::string>& ids, bool dryRun, bool yes) {
    if (ids.empty()) return Outcome::fatal("name the tweaks to undo");
    for (const auto& id : ids)
        if (Tweaks::tweak(id) == nullptr)
            return Outcome::fatal("there is no tweak called " + Term::quoted(id));
    const std::set<std::string> named(ids.begin(), ids.end());
    return run(
        [&] {
            const auto snapshot = Snapshot::read();
            auto wanted = snapshot.appliedTweaks();
            // Erasing a tweak that isn't applied does nothing, so it leaves no trace in wanted.
            // That is why the names also go to Plan::make on their own.
            for (const auto& id : named) wanted.erase(id);
            return Planned{Plan::make(wanted, installedKept(snapshot), named, snapshot),
                           heldByAnother(named, false, snapshot)};
        },
        dryRun, yes, "Undo");
}

} // namespace hushmark::TweakCommands
