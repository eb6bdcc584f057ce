/*
 * Turns a change into one line of text that shows what it does, with one overload for each kind of
 * change. Kinds carried by the profile or made in the Dock have no shell command, so they get a
 * short description instead. Nothing is run or changed here.
 */
#include "core/MusicLaunch.hpp"
#include "core/Tweaks.hpp"

namespace hushmark {

namespace {

// The flag follows the type held, not how the value looks: the string "1" gives -string, the
// integer 1 gives -int.
std::string typeFlag(const PlistValue& value) {
    struct Flag {
        const char* operator()(bool) const { return "-bool"; }
        const char* operator()(std::int64_t) const { return "-int"; }
        const char* operator()(double) const { return "-float"; }
        const char* operator()(const std::string&) const { return "-string"; }
    };
    return std::visit(Flag{}, value.storage());
}

// The separator goes before each item but the first, so there is none at the end, and an empty
// list gives empty text.
std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : separator) + items[i];
    return text;
}

// "$UID" stays as written: the command is shown, not run.
std::string serviceCommand(const std::string& label) {
    return "launchctl disable gui/$UID/" + label + " && launchctl bootout gui/$UID/" + label;
}

} // namespace

std::string command(const Change& change) {
    struct Command {
        std::string operator()(const change::Restriction& c) const {
            return "profile: com.apple.applicationaccess " + c.key + " = false";
        }
        std::string operator()(const change::Forced& c) const {
            return "profile: " + c.domain + " " + c.key + " = " + c.value.description() + " (locked)";
        }
        // The host option must stand before the verb for defaults to accept it. The key is quoted
        // because some hold a space, such as "Assistant Enabled".
        std::string operator()(const change::Pref& c) const {
            return std::string("defaults") + (c.currentHost ? " -currentHost" : "") + " write " + c.domain +
                   " \"" + c.key + "\" " + typeFlag(c.value) + " " + c.value.description();
        }
        std::string operator()(const change::Service& c) const { return serviceCommand(c.label); }
        std::string operator()(const change::DockRemove& c) const {
            return "remove from the Dock: " + joined(c.bundleIDs, ", ");
        }
        std::string operator()(const change::MusicLaunches&) const {
            // Finding the label can throw. The error becomes the shown line, so listing a tweak's
            // changes doesn't stop at this one.
            try {
                return serviceCommand(MusicLaunch::label());
            } catch (...) {
                return "could not identify Music's application launch entry";
            }
        }
        std::string operator()(const change::ShowLibrary&) const { return "chflags nohidden ~/Library"; }
    };
    return std::visit(Command{}, change);
}

} // namespace hushmark
