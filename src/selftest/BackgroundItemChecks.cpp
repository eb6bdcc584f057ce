/*
 * Background items are built in memory and asked for their owner, whether they are left over, and
 * whether they need a warning. The leftover checks pair freshly made paths that don't exist with
 * ones such as /bin/sh, so the answers depend on the real disk. Trash naming and the unreadable
 * folder are tried in temporary folders from the runner.
 */
#include "core/BackgroundItems.hpp"
#include "core/Storage.hpp"
#include "platform/Random.hpp"
#include "selftest/Families.hpp"

#include <filesystem>

namespace hushmark::selftest {

namespace fs = std::filesystem;

namespace {

// Only the fields that decide; the property-list path stays empty.
BackgroundItem item(std::string label, std::string program, std::vector<std::string> arguments = {},
                    bool system = false) {
    return BackgroundItem{std::move(label), "", std::move(program), std::move(arguments), system};
}

// A path no Mac has.
std::string nowhere(std::string_view below) {
    // The new UUID makes each call give a different path, so two calls never name the same place.
    return "/nonexistent-" + platform::newUUID() + std::string(below);
}

BackgroundItem privilegedTool() {
    return item("com.example.Vault.daemon", "/Library/PrivilegedHelperTools/com.example.Vault.daemon", {},
                true);
}

// A free name is kept, a taken one gets the first number not taken; the folder goes again at once.
bool trashNamesHold(Runner& runner, const FreeName& freeName) {
    // With "a.app" and "a 2.app" both present, asking for "a.app" must give "a 3.app": the number
    // goes before the extension and counting starts at 2. A folder that doesn't exist has no taken
    // names, so the name comes back unchanged.
    const fs::path folder = runner.temporaryPath("trash");
    std::error_code ignored;
    fs::create_directories(folder / "a.app", ignored);
    fs::create_directories(folder / "a 2.app", ignored);
    const bool held = freeName("a.app", "/nonexistent-folder") == "a.app" &&
                      freeName("a.app", folder.string()) == "a 3.app" &&
                      freeName("b.app", folder.string()) == "b.app";
    fs::remove_all(folder, ignored);
    return held;
}

} // namespace

void backgroundItemChecks(Runner& runner, const FreeName& given) {
    // An empty function object tests as false, so the default argument selects the program's own
    // naming.
    const FreeName freeName = given ? given : [](const std::string& name, const std::string& folder) {
        return Storage::uniqueName(name, folder);
    };
    runner.check(trashNamesHold(runner, freeName), "trash names stay as they are when free");

    // The program is only the shell here, so the name has to come from the script in the
    // arguments. The privileged tool has no arguments and is named from
    // "com.example.Vault.daemon".
    const auto scriptJob = item("com.example.sync", "/bin/bash", {"/bin/bash", "/Users/x/bin/sync.sh"});
    runner.check(scriptJob.owner() == "sync.sh" && privilegedTool().owner() == "Vault",
                 "background items are named after what they run");

    const auto goneApp =
        item("com.example.gone", "/Applications/Gone-" + platform::newUUID() + ".app/Contents/MacOS/helper");
    const auto goneScript = item("com.example.gone-script", "/bin/bash", {"/bin/bash", nowhere("/sync.sh")});
    // Here /bin/sh stands as the script argument because it exists. The bare name "helper" below
    // has no folder to look in, so it can't be shown to be gone.
    const auto presentScript = item("com.example.present", "/bin/bash", {"/bin/bash", "/bin/sh"});
    const auto bareName = item("com.example.bare", "helper");
    runner.check(goneApp.isLeftover() && goneScript.isLeftover() && !presentScript.isLeftover() &&
                     !bareName.isLeftover(),
                 "a background item is left over only when what it runs is gone");

    // After -c comes command text, and what follows it are its parameters, so the missing path at
    // the end must not count. With -l the next argument is still the script, and its absence does
    // count.
    const auto inline_ = item("com.example.inline", "/bin/bash", {"/bin/bash", "-c", "echo ok", nowhere("")});
    const auto inlineScript =
        item("com.example.inline-script", "/bin/sh", {"/bin/sh", "-c", "/bin/sh --version"});
    const auto optioned = item("com.example.optioned", "/bin/zsh", {"/bin/zsh", "-l", nowhere("/sync.sh")});
    runner.check(!inline_.isLeftover() && !inlineScript.isLeftover() && optioned.isLeftover(),
                 "a command run with -c is never judged left over, and options before a script are skipped");

    runner.lockedFolder = runner.temporaryPath("locked");
    std::error_code ignored;
    fs::create_directory(*runner.lockedFolder, ignored);
    // With no permissions on the folder, looking up "helper" fails for lack of access rather than
    // because it isn't there. The two failures must be told apart, or an item could be called left
    // over without proof.
    fs::permissions(*runner.lockedFolder, fs::perms::none, ignored);
    runner.check(!BackgroundItem::confirmedMissing((*runner.lockedFolder / "helper").string()) &&
                     BackgroundItem::confirmedMissing(nowhere("/helper")),
                 "a path Hushmark can't look into doesn't count as missing");
}

void backgroundWarningChecks(Runner& runner) {
    // The updater's path and label both carry the word, and being an updater is what spares it the
    // warning.
    const auto updater = item("com.example.ExampleUpdater.agent",
                              "/Users/x/Library/Application Support/Example/ExampleUpdater/Current/"
                              "ExampleUpdater.app/Contents/MacOS/ExampleUpdater");
    const auto tool = privilegedTool();
    runner.check(updater.isUpdater() && !updater.warning() && !tool.isUpdater() && tool.warning(),
                 "helpers that aren't updaters carry a warning");

    // Updates are mentioned in the folder and in an option, but neither the label nor the
    // program's file name says so; a search of the whole command line would wrongly drop the
    // warning.
    const auto vpn = item("com.example.vpn", "/Library/Example Updates/vpnd",
                          {"/Library/Example Updates/vpnd", "--check-updates"}, true);
    runner.check(!vpn.isUpdater() && vpn.warning(), "an unrelated mention of updates keeps the warning");
}

} // namespace hushmark::selftest
