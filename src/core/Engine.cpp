/*
 * Supplies the strings that the engine's steps must agree on: state names, journal keys and
 * launchd targets, along with the replaceable launchctl runner. A change is recorded under its
 * journal key when applied and looked up under the same key when undone.
 */
#include "core/Engine.hpp"

#include "platform/Paths.hpp"

namespace hushmark {

std::string_view name(TweakState state) {
    switch (state) {
    case TweakState::applied:
        return "applied";
    case TweakState::notApplied:
        return "notApplied";
    case TweakState::partial:
        return "partial";
    case TweakState::managed:
        return "managed";
    case TweakState::unsupported:
        return "unsupported";
    }
    return "";
}

namespace Engine {

// These keys are stored in the journal, so a changed format would leave earlier records unfound.
// The new value isn't part of the key: two tweaks that write the same preference share one record.
// The "service:" form is also built by hand where services are prepared and restored, and must
// match.
std::string journalKey(const Change& change) {
    struct Key {
        std::string operator()(const change::Restriction& c) const { return "restriction:" + c.key; }
        std::string operator()(const change::Forced& c) const { return "forced:" + c.domain + ":" + c.key; }
        std::string operator()(const change::Pref& c) const {
            return "pref:" + c.domain + ":" + c.key + (c.currentHost ? ":currentHost" : "");
        }
        std::string operator()(const change::Service& c) const { return "service:" + c.label; }
        std::string operator()(const change::DockRemove& c) const {
            std::string key = "dock:";
            for (size_t i = 0; i < c.bundleIDs.size(); ++i) key += (i == 0 ? "" : ",") + c.bundleIDs[i];
            return key;
        }
        // The Music entry's records are kept under "service:" and its label, not under this key.
        std::string operator()(const change::MusicLaunches&) const { return "application:com.apple.Music"; }
        std::string operator()(const change::ShowLibrary&) const { return "library"; }
    };
    return std::visit(Key{}, change);
}

std::uint32_t uid() {
    static const std::uint32_t value = static_cast<std::uint32_t>(platform::uid());
    return value;
}

std::string guiDomain() {
    return "gui/" + std::to_string(uid());
}

std::string guiTarget(const std::string& label) {
    return guiDomain() + "/" + label;
}

// A slash would add a part to a target such as gui/501/label or lead a property list's path into
// another folder.
bool validLabel(std::string_view label) {
    return !label.empty() && label != "." && label != ".." && label.find('/') == std::string_view::npos &&
           label.find('\0') == std::string_view::npos;
}

Replaceable<Shell::Result(const std::vector<std::string>&)> launchctl{
    [](const std::vector<std::string>& arguments) {
        return Shell::run(platform::path("/bin/launchctl").string(), arguments);
    }};

} // namespace Engine
} // namespace hushmark
