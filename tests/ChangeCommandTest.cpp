/*
 * Checks the text shown for a change: a defaults or launchctl command, a profile setting, or a
 * plain description. Most inputs come from the real tweak table, so editing a tweak's domain, key
 * or value shows up here too, and a few are built by hand for forms picked out separately. The
 * Music change is tested on its own because its text depends on the app found on disk at that
 * moment.
 */
#include "Run.hpp"
#include "core/MusicLaunch.hpp"
#include "core/Tweaks.hpp"
#include "platform/Files.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace hushmark;

namespace {

// The id must exist, since the lookup's result is dereferenced unchecked. A bad index throws from
// at instead.
const Change& changeOf(const char* tweak, size_t index = 0) {
    return Tweaks::tweak(tweak)->changes.at(index);
}

} // namespace

TEST(ChangeCommand, ShowsWhatEachChangeWouldType) {
    const std::pair<Change, std::string> cases[] = {
        {changeOf("dock-delay"), "defaults write com.apple.dock \"autohide-delay\" -float 0.0"},
        {changeOf("search-this-folder"),
         "defaults write com.apple.finder \"FXDefaultSearchScope\" -string \"SCcf\""},
        {changeOf("improve-siri"),
         "profile: com.apple.assistant.support Siri Data Sharing Opt-In Status = 2 (locked)"},
        {changeOf("safari-suggestions", 0),
         "profile: com.apple.Safari UniversalSearchEnabled = false (locked)"},
        {changeOf("safari-suggestions", 1),
         "profile: com.apple.Safari SuppressSearchSuggestions = true (locked)"},
        {changeOf("game-center"), "profile: com.apple.applicationaccess allowGameCenter = false"},
        {changeOf("media-keys"),
         "launchctl disable gui/$UID/com.apple.rcd && launchctl bootout gui/$UID/com.apple.rcd"},
        {changeOf("dock-apple-apps"),
         "remove from the Dock: com.apple.news, com.apple.TV, com.apple.Music, "
         "com.apple.podcasts, com.apple.iBooksX, com.apple.freeform, com.apple.Maps, "
         "com.apple.stocks"},
        {change::ShowLibrary{}, "chflags nohidden ~/Library"},
        {change::Pref{"NSGlobalDomain", "KeyRepeat", 2, true},
         "defaults -currentHost write NSGlobalDomain \"KeyRepeat\" -int 2"},
        {change::Pref{"com.example", "on", true}, "defaults write com.example \"on\" -bool true"},
    };
    for (const auto& [change, text] : cases) EXPECT_EQ(command(change), text);
    // The length is counted without quoting or escaping added later: 57 characters from the d of
    // defaults to the last 0 of 0.0.
    EXPECT_EQ(command(changeOf("dock-delay")).size(), 57u);
}

TEST(ChangeCommand, MusicShowsTheLaunchLabelOfTheMoment) {
    testing_support::TempFolder temp("music");
    const fs::path app = temp.path() / "Music.app";
    // The app path is shared by the whole process, so it is set before asking for any text and
    // cleared at the end. The bundle doesn't exist yet, which gives the text for an unidentified
    // entry.
    MusicLaunch::setApp(app);
    EXPECT_EQ(command(change::MusicLaunches{}), "could not identify Music's application launch entry");

    fs::create_directories(app / "Contents" / "MacOS");
    ASSERT_EQ(platform::writeFileAtomically(app / "Contents" / "MacOS" / "Music", "first"), "");
    // Asked for after the executable is written, so both halves of the command must carry the
    // label that belongs to this bundle.
    const std::string label = MusicLaunch::label();
    EXPECT_EQ(command(change::MusicLaunches{}),
              "launchctl disable gui/$UID/" + label + " && launchctl bootout gui/$UID/" + label);
    MusicLaunch::setApp(std::nullopt);
}
