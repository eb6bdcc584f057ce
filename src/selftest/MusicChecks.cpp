// The Music launch tweak through its whole life, against a fake Music app and a fake launchctl.
#include "core/Engine.hpp"
#include "core/Failure.hpp"
#include "core/MusicLaunch.hpp"
#include "core/Snapshot.hpp"
#include "platform/Files.hpp"
#include "selftest/Families.hpp"

#include <algorithm>
#include <memory>
#include <set>

namespace hushmark::selftest {

namespace fs = std::filesystem;

namespace {

// launchctl as the checks set it up: what is disabled, what runs, and what fails.
struct FakeLaunchd {
    // One foreign job is disabled from the start, so comparing the whole set with just this label
    // shows both that the Music entries are gone and that nothing else was touched.
    std::set<std::string> disabled{"com.example.unrelated"};
    std::set<std::string> loaded;
    // Labels whose enable is refused with status 5; they stay in `disabled`, as a failed undo
    // would leave them.
    std::set<std::string> enableFails;
    bool stopFails = false;

    // The first argument picks the operation and the last one names the job:
    // "gui/501/com.example.job" gives the label "com.example.job", and an argument without a slash
    // is used whole. The empty list has to be turned away first, because front() and back() need
    // an element.
    Shell::Result operator()(const std::vector<std::string>& arguments) {
        if (arguments.empty()) return {1, "unexpected launchctl operation"};
        const std::string& last = arguments.back();
        const size_t slash = last.find_last_of('/');
        const std::string label = slash == std::string::npos ? last : last.substr(slash + 1);
        const std::string& operation = arguments.front();
        if (operation == "print-disabled") {
            std::string lines;
            for (const auto& item : disabled)
                lines += (lines.empty() ? "" : "\n") + ("\"" + item + "\" => disabled");
            return {0, lines};
        }
        // The text is empty either way, so a caller can tell a loaded job from an absent one only
        // by the status, 0 or 113.
        if (operation == "print") return {loaded.count(label) ? 0 : 113, ""};
        if (operation == "disable") {
            // Disabling doesn't touch `loaded`: a running job goes on until bootout, so the tweak
            // has to do both to count as applied.
            disabled.insert(label);
            return {0, ""};
        }
        if (operation == "enable") {
            if (enableFails.count(label)) return {5, "enable failed"};
            disabled.erase(label);
            return {0, ""};
        }
        if (operation == "bootout") {
            // A refused stop leaves the label in `loaded`, so the app still counts as running
            // afterwards.
            if (stopFails) return {5, "stop failed"};
            loaded.erase(label);
            return {0, ""};
        }
        return {1, "unexpected launchctl operation"};
    }
};

TweakState currentState(const Tweak& tweak) {
    return Snapshot::read().state(tweak);
}

// Returned as a set, so the checks don't depend on the order in which the journal holds the
// labels.
std::set<std::string> recorded(const Tweak& tweak, const Engine::Journal& journal) {
    const auto labels = MusicLaunch::recordedLabels(tweak.id, journal);
    return {labels.begin(), labels.end()};
}

// Mode 0755 makes the file executable. The writer reports success as an empty string, and anything
// else becomes a Failure that ends the lifecycle.
void writeBytes(const fs::path& file, const std::string& bytes) {
    if (auto problem = platform::writeFileAtomically(file, bytes, 0755); !problem.empty())
        throw Failure("can't write " + file.string() + ": " + problem);
}

// The steps build on each other: each starts from the fake launchd, the files and the journal that
// the one before left behind, so they can't be reordered or run alone.
void lifecycle(Runner& runner, FakeLaunchd& launchd, const fs::path& app) {
    const Tweak* row = Tweaks::tweak("music-launches");
    if (row == nullptr) throw Failure("there is no tweak called \"music-launches\"");
    const Tweak& tweak = *row;
    Engine::Journal journal;

    runner.check(tweak.presets.empty() && !tweak.inProfile(),
                 "blocking manual Music launches is opt-in and needs no profile");

    {
        // The fake app has no files yet, so apply has to fail before it disables or records
        // anything.
        const auto problems = Engine::apply(tweak, journal);
        runner.check(!problems.empty() && journal.entries.empty() &&
                         launchd.disabled == std::set<std::string>{"com.example.unrelated"},
                     "missing Music files fail without disabling an unrelated job");
    }

    const fs::path executable = app / "Contents" / "MacOS" / "Music";
    fs::create_directories(executable.parent_path());
    writeBytes(executable, "first");
    // Asked for only once the executable exists, and asked for again after the replacement, since
    // the label is expected to change with the file.
    const std::string first = MusicLaunch::label();
    launchd.loaded.insert(first);

    runner.check(Engine::apply(tweak, journal).empty() && launchd.disabled.count(first) &&
                     launchd.loaded.empty() && currentState(tweak) == TweakState::applied,
                 "applying the Music tweak disables its launch entry and closes the running app");

    // The old file is renamed, not deleted, so both exist side by side and the new one is a
    // different file on disk, not just different content.
    fs::rename(executable, executable.parent_path() / "old-Music");
    writeBytes(executable, "replacement");
    const std::string second = MusicLaunch::label();

    // Partial, because the old label is still disabled while the one that now belongs to the app
    // is not.
    runner.check(second != first && currentState(tweak) == TweakState::partial,
                 "replacing Music changes its launch entry and leaves the tweak visibly partial");

    runner.check(Engine::apply(tweak, journal).empty() && launchd.disabled.count(second) &&
                     recorded(tweak, journal) == std::set<std::string>{first, second},
                 "reapply blocks the replacement and retains the old entry for undo");

    // revertAll isn't handed the local journal, so the entries must be saved before it can undo
    // them.
    Engine::save(journal);
    launchd.enableFails.insert(first);
    {
        const auto problems = Engine::revertAll(*Engine::JournalLock().held());
        // Enabling `first` is refused and enabling `second` works, so the stored journal must
        // shrink from two labels to exactly the one still to be undone.
        runner.check(!problems.empty() && launchd.disabled.count(first) && !launchd.disabled.count(second) &&
                         MusicLaunch::recordedLabels(tweak.id, Engine::loadJournal()) ==
                             std::vector<std::string>{first},
                     "failed undo keeps only the failed entry for retry while restoring the others");
    }
    launchd.enableFails.clear();

    runner.check(Engine::revertAll(*Engine::JournalLock().held()).empty() &&
                     launchd.disabled == std::set<std::string>{"com.example.unrelated"} &&
                     Engine::loadJournal().entries.empty() && currentState(tweak) == TweakState::notApplied,
                 "retry restores all Music launch entries and leaves unrelated jobs alone");

    // The undo went through the stored journal, so this local one still lists both labels and has
    // to be emptied by hand.
    journal = Engine::Journal{};
    // Stands for an entry that was already disabled before the tweak came along; undo must not
    // enable it.
    launchd.disabled.insert(second);
    {
        // Every step runs, so a failing one can't leave the next checks a different Mac.
        const bool applied = Engine::apply(tweak, journal).empty();
        const bool reapplied = Engine::apply(tweak, journal).empty();
        const bool reverted = Engine::revert(tweak, journal).empty();
        runner.check(applied && reapplied && reverted && launchd.disabled.count(second) &&
                         journal.entries.empty(),
                     "undo preserves a Music entry that was disabled before applying, even after reapply");
    }

    // The previous check leaves `second` disabled. It is set to enabled and running, so that apply
    // has both something to disable and something to stop.
    launchd.disabled.erase(second);
    launchd.loaded.insert(second);
    launchd.stopFails = true;
    runner.check(!Engine::apply(tweak, journal).empty() && launchd.disabled.count(second) &&
                     launchd.loaded.count(second) && currentState(tweak) == TweakState::partial,
                 "failure to stop a running Music app is reported and remains repairable");
    launchd.stopFails = false;

    {
        // The failed attempt already disabled the label. If the retry took that for the original
        // state, the undo would leave it disabled and the set below would hold two labels instead
        // of one.
        const bool applied = Engine::apply(tweak, journal).empty() && launchd.loaded.empty();
        const bool reverted = Engine::revert(tweak, journal).empty();
        runner.check(applied && reverted &&
                         launchd.disabled == std::set<std::string>{"com.example.unrelated"},
                     "a failed stop can be retried without overwriting the original enabled state");
    }
}

} // namespace

void musicLaunchChecks(Runner& runner) {
    const fs::path folder = runner.testJournalFolder.value_or(runner.temporaryPath("selftest"));
    const fs::path savedApp = MusicLaunch::app();
    // The replacement function holds its own share of the fake, so the object lives as long as
    // that function does, while the checks change and read the same one.
    auto launchd = std::make_shared<FakeLaunchd>();
    auto savedLaunchctl = Engine::launchctl.replace(
        [launchd](const std::vector<std::string>& arguments) { return (*launchd)(arguments); });
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    Engine::setFolder(folder);
    MusicLaunch::setApp(folder / "Music.app");
    // Put back in every case, also when the lifecycle stops on an error.
    struct Restore {
        // These are references to locals, so `restore` must be declared after them: it is
        // destroyed first, while they still exist.
        Runner& runner;
        const fs::path& folder;
        const fs::path& savedApp;
        std::function<Shell::Result(const std::vector<std::string>&)>& savedLaunchctl;
        ~Restore() {
            Engine::setFolder(runner.savedJournalFolder);
            MusicLaunch::setApp(savedApp);
            Engine::launchctl.replace(savedLaunchctl);
            std::error_code ignored;
            // The overload with an error code is used because an exception must not leave a
            // destructor.
            fs::remove_all(folder, ignored);
        }
    } restore{runner, folder, savedApp, savedLaunchctl};
    runner.guarded("Music launch lifecycle: ", [&] { lifecycle(runner, *launchd, folder / "Music.app"); });
}

} // namespace hushmark::selftest
