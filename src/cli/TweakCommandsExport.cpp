// hushmark export: a configuration profile written to a file for device management. Nothing on this Mac
// changes, and the file is written only once every check passed.
#include "cli/Term.hpp"
#include "cli/TweakCommands.hpp"
#include "core/Profile.hpp"
#include "core/Tweaks.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <iostream>

namespace hushmark::TweakCommands {

namespace {

using Term::Style;

// Builds a configuration profile from the command's choices, writes it to a path and prints what
// it holds. exportProfile is the way in: given a device it hands everything to exportMobile,
// otherwise it gathers tweak ids and the Apple Intelligence choice into Profile::Contents. Both
// routes turn bad input into a fatal Outcome, then pass write a callback that builds the text. The
// summary is printed only after write returns nothing, and comes from the same choices the profile
// was built from.
const std::string checkMark = "\xe2\x9c\x93";

// The separator goes in front of a name once text holds something, so "a" and "b" give "a, b" and
// an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Names from the command line, the kept ones unchecked: each shown as a message shows an argument.
std::string joined(const std::set<std::string>& names) {
    std::vector<std::string> shown;
    for (const auto& name : names) shown.push_back(Term::shown(name));
    return joined(shown);
}

void note(const std::string& line) {
    std::cout << Term::style(line, Style::dim) << '\n';
}

// Through a temporary name and a rename: a reader or a failed write never leaves half a profile behind.
// The fatal error of a file that couldn't be written.
std::optional<Outcome> write(const std::string& path, const std::function<std::string()>& build) {
    // build() runs before writeFileAtomically is entered, so a profile that can't be built never
    // touches the file. What it throws ends in the same message as a failed write.
    std::string problem;
    try {
        problem = platform::writeFileAtomically(path, build());
    } catch (const std::exception& error) {
        problem = error.what();
    }
    if (problem.empty()) return std::nullopt;
    return Outcome::fatal("could not write " + Term::shown(path) + ": " + problem);
}

Outcome exportMobile(const std::string& path, Mobile::Device device, const std::vector<std::string>& ids,
                     std::optional<Preset> preset, const std::set<std::string>& keepAI, bool noAI) {
    const std::string name(Mobile::name(device));
    const std::string system(Mobile::systemName(device));
    // Tweak names and presets are refused rather than ignored, so nobody takes the profile for one
    // that carries them.
    if (!ids.empty() || preset)
        return Outcome::fatal(
            "an " + name + " profile only turns Apple Intelligence off. Leave out tweak names and --preset");
    if (noAI)
        return Outcome::fatal("--no-ai leaves Apple Intelligence alone, so an " + name +
                              " profile would be empty");

    const auto& features = Mobile::features();
    std::vector<std::string> allIds;
    for (const auto& feature : features) allIds.push_back(feature.id);
    // An unknown name would match nothing in the loop below, and the feature the user meant to
    // keep would be turned off without a word. The first unknown name ends the export.
    for (const auto& kept : keepAI)
        if (std::find(allIds.begin(), allIds.end(), kept) == allIds.end())
            return Outcome::fatal("there is no " + name + " feature called " + Term::quoted(kept) +
                                  ". Names: " + joined(allIds));

    // supervised is a subset of off: a kept feature is skipped before either list is filled, so
    // the supervision note names only what this profile turns off.
    std::vector<std::string> off, supervised;
    bool mailOff = false;
    for (const auto& feature : features) {
        if (keepAI.count(feature.id) != 0) continue;
        off.push_back(feature.title);
        if (feature.supervised) supervised.push_back(feature.title);
        mailOff = mailOff || feature.id == "mail";
    }
    // Reached when keepAI names every feature.
    if (off.empty()) return Outcome::fatal("nothing would be turned off. Leave a feature out of --keep");

    if (auto unwritten = write(path, [&] { return Mobile::data(keepAI, device); })) return *unwritten;

    std::cout << Term::style(checkMark, Style::green) << " Wrote " << platform::visible(path) << " for "
              << name << " (" << system << ")\n";
    note("  Off: " + joined(off));
    if (!keepAI.empty()) note("  Kept on: " + joined(keepAI));
    if (!supervised.empty())
        note("  A supervised " + name + " honors: " + joined(supervised) +
             ". An unsupervised one ignores those.");
    if (const std::string unsupervised = Mobile::withoutSupervision(); !unsupervised.empty())
        note("  " + unsupervised);
    if (mailOff)
        note("  Mail summaries turn off the ones you start yourself. Mail can still write them on its own.");
    note("  " + system + " keeps the model files. Removing the profile turns the switches back on.");
    note("  Shared iPad ignores the supervised switches.");
    note("  Install it from Settings > General > VPN & Device Management.");
    return true;
}

} // namespace

// An empty ids with no preset is accepted here: the profile then carries no tweaks and the summary
// says "none".
Outcome exportProfile(const std::string& path, const std::vector<std::string>& ids,
                      std::optional<Preset> preset, const std::set<std::string>& keepAI, bool noAI,
                      std::optional<Mobile::Device> device) {
    if (device) return exportMobile(path, *device, ids, preset, keepAI, noAI);

    Profile::Contents contents;
    for (const auto& id : ids) {
        const Tweak* tweak = Tweaks::tweak(id);
        if (tweak == nullptr) return Outcome::fatal("there is no tweak called " + Term::quoted(id));
        // A per-user tweak asked for by name is an error, while one that comes with a preset is
        // skipped below, so a preset holding both kinds can still be exported.
        if (!tweak->inProfile())
            return Outcome::fatal(Term::shown(id) + " is a per-user setting, so it can't go in a profile");
        contents.tweaks.insert(id);
    }
    // The ids go into a set, so a tweak both named and in the preset is kept once.
    if (preset)
        for (const auto& tweak : Tweaks::preset(*preset))
            if (tweak.inProfile()) contents.tweaks.insert(tweak.id);
    // An empty keepAI is assigned too and means everything off. Only noAI leaves the field
    // untouched, which is how "left alone" differs from "off".
    if (!noAI) contents.ai = keepAI;

    if (auto unwritten = write(path, [&] { return Profile::data(contents); })) return *unwritten;

    std::cout << Term::style(checkMark, Style::green) << " Wrote " << platform::visible(path) << '\n';
    note("  Apple Intelligence: " + (noAI             ? std::string("left alone")
                                     : keepAI.empty() ? std::string("off")
                                                      : "off except " + joined(keepAI)));
    note("  Tweaks: " + (contents.tweaks.empty() ? std::string("none") : joined(contents.tweaks)));
    note("  Per-user tweaks (Finder, Dock, typing) aren't in profiles; run hushmark on each Mac for those.");
    return true;
}

} // namespace hushmark::TweakCommands
