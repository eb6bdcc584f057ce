#include "app/model/Choices.hpp"

#include "app/model/L10n.hpp"
#include "platform/Preferences.hpp"

#include <algorithm>

namespace hushmark {

std::optional<std::set<std::string>> AIChoice::kept(const Profile::Installed& installed) const {
    switch (kind) {
    case Kind::asInstalled:
        if (installed.on && installed.ai) return installed.kept;
        return std::nullopt;
    case Kind::turnOn:
        return std::nullopt;
    case Kind::turnOff:
        return keeping;
    }
    return std::nullopt;
}

Plan Choices::plan(const Snapshot& now, const Engine::Journal& journal) const {
    // An undo stands while the records it was reviewed with are there: once another run put them
    // back, undoing again would drop the user's own values to the defaults, so the tweak stays as it is.
    std::set<std::string> undoing;
    for (const auto& id : undo) {
        const auto reviewed = records.find(id);
        if (reviewed == records.end() ||
            std::all_of(reviewed->second.begin(), reviewed->second.end(),
                        [&](const std::string& key) { return journal.entries.count(key) != 0; }))
            undoing.insert(id);
    }
    auto wanted = now.appliedTweaks();
    wanted.insert(apply.begin(), apply.end());
    for (const auto& id : undoing) wanted.erase(id);
    return Plan::make(wanted, ai.kept(now.profile), undoing, now);
}

Plan Choices::planNow() const {
    return plan(Snapshot::read(), Engine::loadJournal());
}

Choices::Preview Choices::preview() const {
    Preview preview{Snapshot::read(), {}, {}};
    {
        // Every tweak's state from one look at each preference file.
        const platform::preferences::Pass pass;
        for (const auto& tweak : Tweaks::all()) preview.states[tweak.id] = preview.now.state(tweak);
    }
    preview.plan = plan(preview.now, Engine::loadJournal());
    return preview;
}

std::vector<std::string> Choices::unmet(const Plan& plan) const {
    const auto planned = [](const std::vector<Tweak>& tweaks, const std::string& id) {
        return std::any_of(tweaks.begin(), tweaks.end(), [&](const Tweak& tweak) { return tweak.id == id; });
    };
    std::vector<std::string> lines;
    for (const auto& tweak : Tweaks::all()) {
        const bool asked = apply.count(tweak.id) != 0 || undo.count(tweak.id) != 0;
        if (asked && !planned(apply.count(tweak.id) != 0 ? plan.apply : plan.revert, tweak.id))
            lines.push_back(localizedFormat("%@ changed since you reviewed it, so it was left as it is now.",
                                            {L(tweak.title)}));
    }
    return lines;
}

} // namespace hushmark
