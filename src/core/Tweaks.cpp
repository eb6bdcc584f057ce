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
    for (size_t i = 0; i < allTweakGroups.size(); ++i)
        if (groupFacts[i].group != allTweakGroups[i] || allTweakGroups[i] != static_cast<TweakGroup>(i))
            return false;
    return true;
}
static_assert(inGroupOrder(), "one row per group, in group order");

} // namespace

const TweakGroupFacts& facts(TweakGroup group) {
    return groupFacts[static_cast<size_t>(group)];
}

std::optional<TweakGroup> tweakGroupNamed(std::string_view text) {
    for (TweakGroup group : allTweakGroups)
        if (rawValue(group) == text) return group;
    return std::nullopt;
}

bool isProfileChange(const Change& change) {
    return std::holds_alternative<change::Restriction>(change) ||
           std::holds_alternative<change::Forced>(change);
}

bool Tweak::inProfile() const {
    return std::any_of(changes.begin(), changes.end(), isProfileChange);
}

namespace Tweaks {

const std::vector<Tweak>& all() {
    using namespace change;
    // clang-format off
    static const std::vector<Tweak> table{
        {"analytics", TweakGroup::privacy, "Turn off Mac Analytics",
         "Stops your Mac sending diagnostic and usage data to Apple and to app developers.",
         std::nullopt,
         {Restriction{"allowDiagnosticSubmission"}},
         {}, {Preset::recommended, Preset::privacy}, {14, 0}},
        {"personalized-ads", TweakGroup::privacy, "Turn off personalized ads",
         "Stops Apple using what you do in its apps to target ads in the App Store, News and Stocks.",
         std::nullopt,
         {Restriction{"allowApplePersonalizedAdvertising"}},
         {}, {Preset::recommended, Preset::privacy}, {14, 0}},
        {"improve-siri", TweakGroup::privacy, "Turn off Improve Siri and Dictation",
         "Stops Apple storing and reviewing recordings of your Siri and dictation requests.",
         std::nullopt,
         {Forced{"com.apple.assistant.support", "Siri Data Sharing Opt-In Status", std::int64_t{2}}},
         {}, {Preset::recommended, Preset::privacy}, {14, 0}},
        {"improve-search", TweakGroup::privacy, "Turn off Improve Search",
         "Stops Apple keeping your Spotlight, Safari and Look Up searches to improve search.",
         std::nullopt,
         {Forced{"com.apple.assistant.support", "Search Queries Data Sharing Status", std::int64_t{2}}},
         {}, {Preset::recommended, Preset::privacy}, {14, 0}},
        {"spotlight-web", TweakGroup::privacy, "Turn off Spotlight internet results",
         "Keeps Spotlight searches on your Mac instead of sending them to Apple for web suggestions.",
         std::nullopt,
         {Restriction{"allowSpotlightInternetResults"}},
         {}, {Preset::recommended, Preset::privacy}, {14, 0}},
        {"lookup-suggestions", TweakGroup::privacy, "Turn off Look Up suggestions",
         "Stops Look Up sending the words you select to Apple for web results.",
         std::nullopt,
         {Forced{"com.apple.lookup.shared", "LookupSuggestionsDisabled", true}},
         {}, {Preset::recommended, Preset::privacy}, {14, 0}},
        {"safari-suggestions", TweakGroup::privacy, "Turn off Safari search suggestions",
         "Stops Safari sending what you type in the address bar to your search engine and to Apple.",
         "The address bar no longer suggests searches as you type.",
         {Forced{"com.apple.Safari", "UniversalSearchEnabled", false}, Forced{"com.apple.Safari", "SuppressSearchSuggestions", true}},
         {}, {Preset::privacy}, {14, 0}},
        {"game-center", TweakGroup::privacy, "Turn off Game Center",
         "Turns Game Center off, with its sign-in prompts, friend requests and notifications.",
         "Games that need Game Center to save progress or play online lose that.",
         {Restriction{"allowGameCenter"}},
         {}, {Preset::privacy}, {14, 0}},
        {"click-to-desktop", TweakGroup::annoyances, "Stop clicks on the wallpaper hiding windows",
         "Stops every window sliding away when you click the wallpaper by mistake.",
         std::nullopt,
         {Pref{"com.apple.WindowManager", "EnableStandardClickToShowDesktop", false, false}},
         {}, {Preset::recommended}, {14, 0}},
        {"desktop-widgets", TweakGroup::annoyances, "Hide desktop widgets",
         "Hides widgets on the desktop, including in Stage Manager.",
         std::nullopt,
         {Pref{"com.apple.WindowManager", "StandardHideWidgets", true, false}, Pref{"com.apple.WindowManager", "StageManagerHideWidgets", true, false}},
         {}, {}, {14, 0}},
        {"media-keys", TweakGroup::annoyances, "Turn off the play, pause and skip keys",
         "Turns off the service behind the media keys, so the play key can't open Music.",
         "The keys stop working in every app, including VLC and Spotify. To keep them and only stop Music opening, use Stop Music from opening instead.",
         {Service{"com.apple.rcd"}},
         {}, {}, {14, 0}},
        {"music-launches", TweakGroup::annoyances, "Stop Music from opening, even by hand",
         "Disables Music's application launch entry, so an AirPod press no longer opens it. No background helper or configuration profile is installed.",
         "Music won't open at all, not even when you click it, until you undo this. Reapply after a macOS update replaces Music's files.",
         {MusicLaunches{}},
         {}, {}, {14, 0}},
        {"iphone-mirroring", TweakGroup::annoyances, "Turn off iPhone Mirroring",
         "Turns iPhone Mirroring off, so the app and its prompts go away.",
         std::nullopt,
         {Restriction{"allowiPhoneMirroring"}},
         {}, {}, {15, 0}},
        {"music-classic", TweakGroup::apps, "Turn off Apple Music in the Music app",
         "Turns the Music app back into a plain player for your own library, without the store and subscription prompts.",
         "Apple Music subscribers lose streaming.",
         {Restriction{"allowMusicService"}},
         {}, {}, {14, 0}},
        {"book-store", TweakGroup::apps, "Turn off the Book Store",
         "Removes the store from the Books app and keeps your own books.",
         std::nullopt,
         {Restriction{"allowBookstore"}},
         {}, {}, {15, 0}},
        {"dock-apple-apps", TweakGroup::apps, "Remove unused Apple apps from the Dock",
         "Removes News, TV, Music, Podcasts, Books, Freeform, Image Playground, Journal, Maps and Stocks from the Dock. The apps stay installed.",
         std::nullopt,
         {DockRemove{{"com.apple.news", "com.apple.TV", "com.apple.Music", "com.apple.podcasts", "com.apple.iBooksX", "com.apple.freeform", "com.apple.Maps", "com.apple.stocks"}}, DockRemove{{"com.apple.GenerativePlaygroundApp", "com.apple.journal"}}},
         {"Dock"}, {}, {14, 0}},
        {"file-extensions", TweakGroup::finder, "Show file extensions",
         "Shows the full name of every file, so a file pretending to be a document is easier to spot.",
         std::nullopt,
         {Pref{"NSGlobalDomain", "AppleShowAllExtensions", true, false}},
         {"Finder"}, {Preset::recommended, Preset::privacy}, {14, 0}},
        {"hidden-files", TweakGroup::finder, "Show hidden files",
         "Shows the files macOS hides, such as .gitignore and .zshrc. Press Command-Shift-Period to toggle it too.",
         std::nullopt,
         {Pref{"com.apple.finder", "AppleShowAllFiles", true, false}},
         {"Finder"}, {}, {14, 0}},
        {"path-bar", TweakGroup::finder, "Show the path bar",
         "Shows where the current folder is at the bottom of every Finder window.",
         std::nullopt,
         {Pref{"com.apple.finder", "ShowPathbar", true, false}},
         {"Finder"}, {Preset::recommended}, {14, 0}},
        {"status-bar", TweakGroup::finder, "Show the status bar",
         "Shows the number of items and the free space at the bottom of Finder windows.",
         std::nullopt,
         {Pref{"com.apple.finder", "ShowStatusBar", true, false}},
         {"Finder"}, {}, {14, 0}},
        {"folders-first", TweakGroup::finder, "Keep folders above files",
         "Keeps folders above files when sorting by name.",
         std::nullopt,
         {Pref{"com.apple.finder", "_FXSortFoldersFirst", true, false}},
         {"Finder"}, {Preset::recommended}, {14, 0}},
        {"search-this-folder", TweakGroup::finder, "Search the current folder",
         "Makes Finder search the folder you're in, not the whole Mac.",
         std::nullopt,
         {Pref{"com.apple.finder", "FXDefaultSearchScope", std::string("SCcf"), false}},
         {"Finder"}, {}, {14, 0}},
        {"extension-warning", TweakGroup::finder, "Skip the extension change warning",
         "Stops Finder asking for confirmation each time you change a file's extension.",
         std::nullopt,
         {Pref{"com.apple.finder", "FXEnableExtensionChangeWarning", false, false}},
         {"Finder"}, {}, {14, 0}},
        {"path-in-title", TweakGroup::finder, "Show the full path in the title bar",
         "Shows the full folder path at the top of Finder windows.",
         std::nullopt,
         {Pref{"com.apple.finder", "_FXShowPosixPathInTitle", true, false}},
         {"Finder"}, {}, {14, 0}},
        {"network-ds-store", TweakGroup::finder, "Stop .DS_Store files on network drives",
         "Stops Finder leaving .DS_Store files in shared folders on other computers.",
         std::nullopt,
         {Pref{"com.apple.desktopservices", "DSDontWriteNetworkStores", true, false}},
         {}, {Preset::recommended}, {14, 0}},
        {"trash-30-days", TweakGroup::finder, "Empty the Trash after 30 days",
         "Deletes items that have been in the Trash for 30 days, so it stops filling the disk.",
         std::nullopt,
         {Pref{"com.apple.finder", "FXRemoveOldTrashItems", true, false}},
         {"Finder"}, {}, {14, 0}},
        {"save-locally", TweakGroup::finder, "Save new documents on this Mac",
         "Makes Save dialogs start on your Mac instead of iCloud Drive.",
         std::nullopt,
         {Pref{"NSGlobalDomain", "NSDocumentSaveNewDocumentsToCloud", false, false}},
         {}, {}, {14, 0}},
        {"expanded-save", TweakGroup::finder, "Expand Save dialogs",
         "Opens Save dialogs with the full folder browser instead of the small version.",
         std::nullopt,
         {Pref{"NSGlobalDomain", "NSNavPanelExpandedStateForSaveMode", true, false}},
         {}, {}, {14, 0}},
        {"show-library", TweakGroup::finder, "Show the Library folder",
         "Shows the hidden Library folder in your home folder.",
         std::nullopt,
         {ShowLibrary{}},
         {}, {}, {14, 0}},
        {"dock-recents", TweakGroup::windows, "Hide recent apps in the Dock",
         "Stops the Dock adding apps you opened recently.",
         std::nullopt,
         {Pref{"com.apple.dock", "show-recents", false, false}},
         {"Dock"}, {Preset::recommended}, {14, 0}},
        {"dock-delay", TweakGroup::windows, "Remove the Dock auto-hide delay",
         "Shows a hidden Dock straight away instead of after half a second.",
         std::nullopt,
         {Pref{"com.apple.dock", "autohide-delay", 0.0, false}},
         {"Dock"}, {}, {14, 0}},
        {"dock-bounce", TweakGroup::windows, "Stop Dock icons bouncing",
         "Stops Dock icons bouncing while apps open.",
         std::nullopt,
         {Pref{"com.apple.dock", "launchanim", false, false}},
         {"Dock"}, {}, {14, 0}},
        {"minimize-to-app", TweakGroup::windows, "Minimize windows into their app icon",
         "Keeps minimized windows inside their app's icon instead of filling the Dock.",
         std::nullopt,
         {Pref{"com.apple.dock", "minimize-to-application", true, false}},
         {"Dock"}, {}, {14, 0}},
        {"window-animations", TweakGroup::windows, "Turn off window opening animations",
         "Opens new windows instantly instead of zooming them in.",
         std::nullopt,
         {Pref{"NSGlobalDomain", "NSAutomaticWindowAnimationsEnabled", false, false}},
         {}, {}, {14, 0}},
        {"tile-margins", TweakGroup::windows, "Remove gaps between tiled windows",
         "Removes the margins around windows you tile to the sides of the screen.",
         std::nullopt,
         {Pref{"com.apple.WindowManager", "EnableTiledWindowMargins", false, false}},
         {}, {}, {15, 0}},
        {"screenshot-shadow", TweakGroup::windows, "Remove shadows from window screenshots",
         "Takes window screenshots without the large drop shadow around them.",
         std::nullopt,
         {Pref{"com.apple.screencapture", "disable-shadow", true, false}},
         {"SystemUIServer"}, {}, {14, 0}},
        {"autocorrect", TweakGroup::typing, "Turn off autocorrect",
         "Stops macOS correcting words as you type.",
         std::nullopt,
         {Pref{"NSGlobalDomain", "NSAutomaticSpellingCorrectionEnabled", false, false}},
         {}, {}, {14, 0}},
        {"smart-punctuation", TweakGroup::typing, "Turn off smart quotes and dashes",
         "Keeps straight quotes and double hyphens as you typed them, which code and terminals need.",
         std::nullopt,
         {Pref{"NSGlobalDomain", "NSAutomaticQuoteSubstitutionEnabled", false, false}, Pref{"NSGlobalDomain", "NSAutomaticDashSubstitutionEnabled", false, false}},
         {}, {}, {14, 0}},
        {"double-space-period", TweakGroup::typing, "Turn off period on double space",
         "Stops two spaces turning into a period.",
         std::nullopt,
         {Pref{"NSGlobalDomain", "NSAutomaticPeriodSubstitutionEnabled", false, false}},
         {}, {}, {14, 0}},
        {"auto-capitalize", TweakGroup::typing, "Turn off automatic capitals",
         "Stops macOS capitalizing the first word of each sentence.",
         std::nullopt,
         {Pref{"NSGlobalDomain", "NSAutomaticCapitalizationEnabled", false, false}},
         {}, {}, {14, 0}},
        {"key-repeat", TweakGroup::typing, "Repeat held keys instead of showing accents",
         "Repeats a key while you hold it, instead of opening the accent menu.",
         "Type accents with Option shortcuts or the Character Viewer instead.",
         {Pref{"NSGlobalDomain", "ApplePressAndHoldEnabled", false, false}},
         {}, {}, {14, 0}},
    };
    // clang-format on
    return table;
}

const Tweak* tweak(std::string_view id) {
    for (const auto& row : all())
        if (row.id == id) return &row;
    return nullptr;
}

std::vector<Tweak> preset(Preset preset, const std::optional<platform::OSVersion>& version) {
    const std::set<Preset> wanted = preset == Preset::recommended
                                        ? std::set<Preset>{Preset::recommended}
                                        : std::set<Preset>{Preset::recommended, Preset::privacy};
    std::vector<Tweak> result;
    if (!version) return result;
    for (const auto& row : all()) {
        const bool member = std::any_of(row.presets.begin(), row.presets.end(),
                                        [&](Preset p) { return wanted.count(p) != 0; });
        if (member && platform::reaches(*version, row.since)) result.push_back(row);
    }
    return result;
}

std::vector<Tweak> preset(Preset preset) {
    return Tweaks::preset(preset, platform::systemVersion());
}

} // namespace Tweaks
} // namespace hushmark
