/*
 * Holds the fixed table of optional macOS tweaks and the table of group texts, and answers the
 * lookups over both. Group texts sit in a compile-time array indexed by the enum value, so facts()
 * is a plain index, while tweakGroupNamed() goes the other way by scanning the same rows. The
 * tweak rows live in one vector that all() builds on its first call; tweak() hands out pointers
 * into it, and preset() copies out matching rows. Nothing here applies a change: a row only
 * describes its changes, and isProfileChange() sorts them into profile and local ones.
 */
#include "core/Tweaks.hpp"

#include <algorithm>

namespace hushmark {

namespace {

// clang-format off
constexpr std::array<TweakGroupFacts, allTweakGroups.size()> groupFacts{{
    {TweakGroup::privacy, "privacy", "Privacy", "hand.raised",
     "Stop your Mac sending analytics, searches and recordings to Apple."},
    {TweakGroup::annoyances, "annoyances", "Annoyances", "bell.slash",
     "Turn off the pop-ups, widgets and surprises nobody asked for."},
    {TweakGroup::apps, "apps", "Apple Apps", "square.grid.2x2",
     "Quiet the Apple apps you don't use. macOS won't let anyone delete them."},
    {TweakGroup::finder, "finder", "Finder", "folder",
     "Show what Finder hides and stop the clutter it leaves behind."},
    {TweakGroup::windows, "windows", "Dock and Windows", "dock.rectangle",
     "A faster Dock without the extra icons and animations."},
    {TweakGroup::typing, "typing", "Typing", "keyboard",
     "Stop macOS rewriting what you type."},
}};
// clang-format on

// A group's row is found by its value.
constexpr bool inGroupOrder() {
    // Both comparisons are needed. The first ties each row to the list, the second ties the list
    // to the enum's numbers, which facts() uses as the index. With the finder and windows rows
    // swapped, groupFacts[3].group would be windows while allTweakGroups[3] is finder, and the
    // check gives false. A list entry added without a row fails too: the array takes its size from
    // the list, so the last row is zero-filled and reads as privacy.
    for (size_t i = 0; i < allTweakGroups.size(); ++i)
        if (groupFacts[i].group != allTweakGroups[i] || allTweakGroups[i] != static_cast<TweakGroup>(i))
            return false;
    return true;
}
// Runs at compile time, so a misplaced row stops the build instead of giving one group another's
// title and symbol. A new group needs its enumerator, its entry in allTweakGroups and its row, all
// at the same position.
static_assert(inGroupOrder(), "one row per group, in group order");

} // namespace

// The reference points into a constant array with static storage, so callers may keep it, and the
// string views in it, for the whole run. rawValue() and title() in the header read through here.
const TweakGroupFacts& facts(TweakGroup group) {
    // The index isn't checked, so the group must be one of the six enumerators. TweakGroup::typing
    // gives 5, the last row.
    return groupFacts[static_cast<size_t>(group)];
}

// The reverse of rawValue(). The match is exact, case included, and looks at the raw value, not
// the title: "apps" gives TweakGroup::apps, while "Apps" and "Apple Apps" give nothing.
std::optional<TweakGroup> tweakGroupNamed(std::string_view text) {
    // Goes through rawValue() rather than a second list of names, so a renamed row is found under
    // its new name at once. The raw values must differ from each other, as the first match wins.
    for (TweakGroup group : allTweakGroups)
        if (rawValue(group) == text) return group;
    return std::nullopt;
}

// Picks the answer by the type held in the variant; the keys, domains and values play no part.
// Tweak::inProfile() passes this function as its predicate, so moving a kind to the other side
// here changes the answer for the tweaks that use it.
bool isProfileChange(const Change& change) {
    // Every kind says where it goes, so a new kind can't fall to either side unseen.
    struct InProfile {
        bool operator()(const change::Restriction&) const { return true; }
        bool operator()(const change::Forced&) const { return true; }
        // Pref has the same domain, key and value as Forced, so only the type tells them apart.
        // Writing Forced for Pref in the table would turn a local preference into one that needs a
        // profile.
        bool operator()(const change::Pref&) const { return false; }
        bool operator()(const change::Service&) const { return false; }
        bool operator()(const change::DockRemove&) const { return false; }
        bool operator()(const change::MusicLaunches&) const { return false; }
        bool operator()(const change::ShowLibrary&) const { return false; }
    };
    return std::visit(InProfile{}, change);
}

// One profile change is enough for the whole tweak to count as a profile tweak, and an empty list
// gives false. No row of the table mixes the two sides: safari-suggestions has two Forced changes,
// desktop-widgets two Pref changes. A mixed row would answer true although part of it is local, so
// keep each row to one side.
bool Tweak::inProfile() const {
    return std::any_of(changes.begin(), changes.end(), isProfileChange);
}

namespace Tweaks {

// The table is a function-local static: it is built on the first call, once even with several
// threads. It is const and never resized, which keeps the pointers from tweak() valid. A new row
// needs an id no other row has, stands where lists should show it, and names its fields in the
// order Tweak declares them, as designated initializers require. A change that a running process
// must pick up names that process in restart, as dock-recents names Dock. The pair in since is
// (major, minor), such as {15, 0} for tile-margins.
const std::vector<Tweak>& all() {
    using namespace change;
    // clang-format off
    static const std::vector<Tweak> table{
        {.id = "analytics", .group = TweakGroup::privacy, .title = "Turn off Mac Analytics",
         .detail = "Stops your Mac sending diagnostic and usage data to Apple and to app developers.",
         .changes = {Restriction{"allowDiagnosticSubmission"}},
         .presets = {Preset::recommended, Preset::privacy}, .since = {14, 0}},
        {.id = "personalized-ads", .group = TweakGroup::privacy, .title = "Turn off personalized ads",
         .detail = "Stops Apple using what you do in its apps to target ads in the App Store, News and Stocks.",
         .changes = {Restriction{"allowApplePersonalizedAdvertising"}},
         .presets = {Preset::recommended, Preset::privacy}, .since = {14, 0}},
        {.id = "improve-siri", .group = TweakGroup::privacy, .title = "Turn off Improve Siri and Dictation",
         .detail = "Stops Apple storing and reviewing recordings of your Siri and dictation requests.",
         .changes = {Forced{"com.apple.assistant.support", "Siri Data Sharing Opt-In Status", std::int64_t{2}}},
         .presets = {Preset::recommended, Preset::privacy}, .since = {14, 0}},
        {.id = "improve-search", .group = TweakGroup::privacy, .title = "Turn off Improve Search",
         .detail = "Stops Apple keeping your Spotlight, Safari and Look Up searches to improve search.",
         .changes = {Forced{"com.apple.assistant.support", "Search Queries Data Sharing Status", std::int64_t{2}}},
         .presets = {Preset::recommended, Preset::privacy}, .since = {14, 0}},
        {.id = "spotlight-web", .group = TweakGroup::privacy, .title = "Turn off Spotlight internet results",
         .detail = "Keeps Spotlight searches on your Mac instead of sending them to Apple for web suggestions.",
         .changes = {Restriction{"allowSpotlightInternetResults"}},
         .presets = {Preset::recommended, Preset::privacy}, .since = {14, 0}},
        {.id = "lookup-suggestions", .group = TweakGroup::privacy, .title = "Turn off Look Up suggestions",
         .detail = "Stops Look Up sending the words you select to Apple for web results.",
         .changes = {Forced{"com.apple.lookup.shared", "LookupSuggestionsDisabled", true}},
         .presets = {Preset::recommended, Preset::privacy}, .since = {14, 0}},
        {.id = "safari-suggestions", .group = TweakGroup::privacy, .title = "Turn off Safari search suggestions",
         .detail = "Stops Safari sending what you type in the address bar to your search engine and to Apple.",
         .caveat = "The address bar no longer suggests searches as you type.",
         .changes = {Forced{"com.apple.Safari", "UniversalSearchEnabled", false}, Forced{"com.apple.Safari", "SuppressSearchSuggestions", true}},
         .presets = {Preset::privacy}, .since = {14, 0}},
        {.id = "game-center", .group = TweakGroup::privacy, .title = "Turn off Game Center",
         .detail = "Turns Game Center off, with its sign-in prompts, friend requests and notifications.",
         .caveat = "Games that need Game Center to save progress or play online lose that.",
         .changes = {Restriction{"allowGameCenter"}},
         .presets = {Preset::privacy}, .since = {14, 0}},
        {.id = "click-to-desktop", .group = TweakGroup::annoyances, .title = "Stop clicks on the wallpaper hiding windows",
         .detail = "Stops every window sliding away when you click the wallpaper by mistake.",
         .changes = {Pref{"com.apple.WindowManager", "EnableStandardClickToShowDesktop", false}},
         .presets = {Preset::recommended}, .since = {14, 0}},
        {.id = "desktop-widgets", .group = TweakGroup::annoyances, .title = "Hide desktop widgets",
         .detail = "Hides widgets on the desktop, including in Stage Manager.",
         .changes = {Pref{"com.apple.WindowManager", "StandardHideWidgets", true}, Pref{"com.apple.WindowManager", "StageManagerHideWidgets", true}},
         .since = {14, 0}},
        {.id = "media-keys", .group = TweakGroup::annoyances, .title = "Turn off the play, pause and skip keys",
         .detail = "Turns off the service behind the media keys, so the play key can't open Music.",
         .caveat = "The keys stop working in every app, including VLC and Spotify. To keep them and only stop Music opening, use Stop Music from opening instead.",
         .changes = {Service{"com.apple.rcd"}},
         .since = {14, 0}},
        {.id = "music-launches", .group = TweakGroup::annoyances, .title = "Stop Music from opening, even by hand",
         .detail = "Disables Music's application launch entry, so an AirPod press no longer opens it. No background helper or configuration profile is installed.",
         .caveat = "Music won't open at all, not even when you click it, until you undo this. Reapply after a macOS update replaces Music's files.",
         .changes = {MusicLaunches{}},
         .since = {14, 0}},
        {.id = "iphone-mirroring", .group = TweakGroup::annoyances, .title = "Turn off iPhone Mirroring",
         .detail = "Turns iPhone Mirroring off, so the app and its prompts go away.",
         .changes = {Restriction{"allowiPhoneMirroring"}},
         .since = {15, 0}},
        {.id = "music-classic", .group = TweakGroup::apps, .title = "Turn off Apple Music in the Music app",
         .detail = "Turns the Music app back into a plain player for your own library, without the store and subscription prompts.",
         .caveat = "Apple Music subscribers lose streaming.",
         .changes = {Restriction{"allowMusicService"}},
         .since = {14, 0}},
        {.id = "book-store", .group = TweakGroup::apps, .title = "Turn off the Book Store",
         .detail = "Removes the store from the Books app and keeps your own books.",
         .changes = {Restriction{"allowBookstore"}},
         .since = {15, 0}},
        {.id = "dock-apple-apps", .group = TweakGroup::apps, .title = "Remove unused Apple apps from the Dock",
         .detail = "Removes News, TV, Music, Podcasts, Books, Freeform, Image Playground, Journal, Maps and Stocks from the Dock. The apps stay installed.",
         .changes = {DockRemove{{"com.apple.news", "com.apple.TV", "com.apple.Music", "com.apple.podcasts", "com.apple.iBooksX", "com.apple.freeform", "com.apple.Maps", "com.apple.stocks"}}, DockRemove{{"com.apple.GenerativePlaygroundApp", "com.apple.journal"}}},
         .restart = {"Dock"}, .since = {14, 0}},
        {.id = "file-extensions", .group = TweakGroup::finder, .title = "Show file extensions",
         .detail = "Shows the full name of every file, so a file pretending to be a document is easier to spot.",
         .changes = {Pref{"NSGlobalDomain", "AppleShowAllExtensions", true}},
         .restart = {"Finder"}, .presets = {Preset::recommended, Preset::privacy}, .since = {14, 0}},
        {.id = "hidden-files", .group = TweakGroup::finder, .title = "Show hidden files",
         .detail = "Shows the files macOS hides, such as .gitignore and .zshrc. Press Command-Shift-Period to toggle it too.",
         .changes = {Pref{"com.apple.finder", "AppleShowAllFiles", true}},
         .restart = {"Finder"}, .since = {14, 0}},
        {.id = "path-bar", .group = TweakGroup::finder, .title = "Show the path bar",
         .detail = "Shows where the current folder is at the bottom of every Finder window.",
         .changes = {Pref{"com.apple.finder", "ShowPathbar", true}},
         .restart = {"Finder"}, .presets = {Preset::recommended}, .since = {14, 0}},
        {.id = "status-bar", .group = TweakGroup::finder, .title = "Show the status bar",
         .detail = "Shows the number of items and the free space at the bottom of Finder windows.",
         .changes = {Pref{"com.apple.finder", "ShowStatusBar", true}},
         .restart = {"Finder"}, .since = {14, 0}},
        {.id = "folders-first", .group = TweakGroup::finder, .title = "Keep folders above files",
         .detail = "Keeps folders above files when sorting by name.",
         .changes = {Pref{"com.apple.finder", "_FXSortFoldersFirst", true}},
         .restart = {"Finder"}, .presets = {Preset::recommended}, .since = {14, 0}},
        {.id = "search-this-folder", .group = TweakGroup::finder, .title = "Search the current folder",
         .detail = "Makes Finder search the folder you're in, not the whole Mac.",
         .changes = {Pref{"com.apple.finder", "FXDefaultSearchScope", std::string("SCcf")}},
         .restart = {"Finder"}, .since = {14, 0}},
        {.id = "extension-warning", .group = TweakGroup::finder, .title = "Skip the extension change warning",
         .detail = "Stops Finder asking for confirmation each time you change a file's extension.",
         .changes = {Pref{"com.apple.finder", "FXEnableExtensionChangeWarning", false}},
         .restart = {"Finder"}, .since = {14, 0}},
        {.id = "path-in-title", .group = TweakGroup::finder, .title = "Show the full path in the title bar",
         .detail = "Shows the full folder path at the top of Finder windows.",
         .changes = {Pref{"com.apple.finder", "_FXShowPosixPathInTitle", true}},
         .restart = {"Finder"}, .since = {14, 0}},
        {.id = "network-ds-store", .group = TweakGroup::finder, .title = "Stop .DS_Store files on network drives",
         .detail = "Stops Finder leaving .DS_Store files in shared folders on other computers.",
         .changes = {Pref{"com.apple.desktopservices", "DSDontWriteNetworkStores", true}},
         .presets = {Preset::recommended}, .since = {14, 0}},
        {.id = "trash-30-days", .group = TweakGroup::finder, .title = "Empty the Trash after 30 days",
         .detail = "Deletes items that have been in the Trash for 30 days, so it stops filling the disk.",
         .changes = {Pref{"com.apple.finder", "FXRemoveOldTrashItems", true}},
         .restart = {"Finder"}, .since = {14, 0}},
        {.id = "save-locally", .group = TweakGroup::finder, .title = "Save new documents on this Mac",
         .detail = "Makes Save dialogs start on your Mac instead of iCloud Drive.",
         .changes = {Pref{"NSGlobalDomain", "NSDocumentSaveNewDocumentsToCloud", false}},
         .since = {14, 0}},
        {.id = "expanded-save", .group = TweakGroup::finder, .title = "Expand Save dialogs",
         .detail = "Opens Save dialogs with the full folder browser instead of the small version.",
         .changes = {Pref{"NSGlobalDomain", "NSNavPanelExpandedStateForSaveMode", true}},
         .since = {14, 0}},
        {.id = "show-library", .group = TweakGroup::finder, .title = "Show the Library folder",
         .detail = "Shows the hidden Library folder in your home folder.",
         .changes = {ShowLibrary{}},
         .since = {14, 0}},
        {.id = "dock-recents", .group = TweakGroup::windows, .title = "Hide recent apps in the Dock",
         .detail = "Stops the Dock adding apps you opened recently.",
         .changes = {Pref{"com.apple.dock", "show-recents", false}},
         .restart = {"Dock"}, .presets = {Preset::recommended}, .since = {14, 0}},
        {.id = "dock-delay", .group = TweakGroup::windows, .title = "Remove the Dock auto-hide delay",
         .detail = "Shows a hidden Dock straight away instead of after half a second.",
         .changes = {Pref{"com.apple.dock", "autohide-delay", 0.0}},
         .restart = {"Dock"}, .since = {14, 0}},
        {.id = "dock-bounce", .group = TweakGroup::windows, .title = "Stop Dock icons bouncing",
         .detail = "Stops Dock icons bouncing while apps open.",
         .changes = {Pref{"com.apple.dock", "launchanim", false}},
         .restart = {"Dock"}, .since = {14, 0}},
        {.id = "minimize-to-app", .group = TweakGroup::windows, .title = "Minimize windows into their app icon",
         .detail = "Keeps minimized windows inside their app's icon instead of filling the Dock.",
         .changes = {Pref{"com.apple.dock", "minimize-to-application", true}},
         .restart = {"Dock"}, .since = {14, 0}},
        {.id = "window-animations", .group = TweakGroup::windows, .title = "Turn off window opening animations",
         .detail = "Opens new windows instantly instead of zooming them in.",
         .changes = {Pref{"NSGlobalDomain", "NSAutomaticWindowAnimationsEnabled", false}},
         .since = {14, 0}},
        {.id = "tile-margins", .group = TweakGroup::windows, .title = "Remove gaps between tiled windows",
         .detail = "Removes the margins around windows you tile to the sides of the screen.",
         .changes = {Pref{"com.apple.WindowManager", "EnableTiledWindowMargins", false}},
         .since = {15, 0}},
        {.id = "screenshot-shadow", .group = TweakGroup::windows, .title = "Remove shadows from window screenshots",
         .detail = "Takes window screenshots without the large drop shadow around them.",
         .changes = {Pref{"com.apple.screencapture", "disable-shadow", true}},
         .restart = {"SystemUIServer"}, .since = {14, 0}},
        {.id = "autocorrect", .group = TweakGroup::typing, .title = "Turn off autocorrect",
         .detail = "Stops macOS correcting words as you type.",
         .changes = {Pref{"NSGlobalDomain", "NSAutomaticSpellingCorrectionEnabled", false}},
         .since = {14, 0}},
        {.id = "smart-punctuation", .group = TweakGroup::typing, .title = "Turn off smart quotes and dashes",
         .detail = "Keeps straight quotes and double hyphens as you typed them, which code and terminals need.",
         .changes = {Pref{"NSGlobalDomain", "NSAutomaticQuoteSubstitutionEnabled", false}, Pref{"NSGlobalDomain", "NSAutomaticDashSubstitutionEnabled", false}},
         .since = {14, 0}},
        {.id = "double-space-period", .group = TweakGroup::typing, .title = "Turn off period on double space",
         .detail = "Stops two spaces turning into a period.",
         .changes = {Pref{"NSGlobalDomain", "NSAutomaticPeriodSubstitutionEnabled", false}},
         .since = {14, 0}},
        {.id = "auto-capitalize", .group = TweakGroup::typing, .title = "Turn off automatic capitals",
         .detail = "Stops macOS capitalizing the first word of each sentence.",
         .changes = {Pref{"NSGlobalDomain", "NSAutomaticCapitalizationEnabled", false}},
         .since = {14, 0}},
        {.id = "key-repeat", .group = TweakGroup::typing, .title = "Repeat held keys instead of showing accents",
         .detail = "Repeats a key while you hold it, instead of opening the accent menu.",
         .caveat = "Type accents with Option shortcuts or the Character Viewer instead.",
         .changes = {Pref{"NSGlobalDomain", "ApplePressAndHoldEnabled", false}},
         .since = {14, 0}},
    };
    // clang-format on
    return table;
}

// Scans the table in order for an exact match, so "Dock-Delay" doesn't find dock-delay. The
// pointer refers to the shared row: the caller doesn't own it, must not delete it, and can keep it
// while the program runs.
const Tweak* tweak(std::string_view id) {
    // The loop variable has to be a reference. With a plain auto, &row would point at a copy that
    // is gone once the function returns.
    for (const auto& row : all())
        if (row.id == id) return &row;
    // An id that no row has ends here, so callers must check for null before reading the tweak.
    return nullptr;
}

// Selects the rows of a preset for a given macOS version. Rows come out in table order and as
// copies, so a caller may change or keep them without touching the table. A tweak with no presets,
// such as media-keys, is never selected; it is reached through all() or tweak().
std::vector<Tweak> preset(Preset preset, const std::optional<platform::OSVersion>& version) {
    // The privacy preset contains the recommended one, so it looks for either mark. path-bar,
    // marked only recommended, is in both presets; safari-suggestions, marked only privacy, is in
    // the privacy preset alone. With this table that makes 12 rows for recommended and 14 for
    // privacy, before the version check. A Preset value other than recommended takes the wider
    // set, so a new preset would need its own case here.
    const std::set<Preset> wanted = preset == Preset::recommended
                                        ? std::set<Preset>{Preset::recommended}
                                        : std::set<Preset>{Preset::recommended, Preset::privacy};
    std::vector<Tweak> result;
    // Without a known version no row can be shown to apply, so the list is empty rather than a
    // guess. It also keeps *version below from running on an empty optional.
    if (!version) return result;
    for (const auto& row : all()) {
        // Asks once per row whether one of its marks is wanted. A row with both marks, such as
        // analytics, therefore goes into the privacy preset once, not twice.
        const bool member = std::any_of(row.presets.begin(), row.presets.end(),
                                        [&](Preset p) { return wanted.count(p) != 0; });
        // The version is held against the row's own since, so a row that needs macOS 15 could
        // carry a preset mark and still be left out on 14. In this table the rows with a mark all
        // have {14, 0}; the three {15, 0} rows have none.
        if (member && platform::reaches(*version, row.since)) result.push_back(row);
    }
    return result;
}

// The overload for the running Mac: it reads the system version and leaves the selection to the
// other one. Should no version be available, the result is empty.
std::vector<Tweak> preset(Preset preset) {
    // The qualified name is needed, because the parameter called preset hides the functions of
    // that name inside this body.
    return Tweaks::preset(preset, platform::systemVersion());
}

} // namespace Tweaks
} // namespace hushmark
