// The window's runs and the command line at once, with random timing: neither loses the other's
// change, neither undoes what the other did without saying so, and every success line is true.
#include "DrivenExecutor.hpp"
#include "Lookup.hpp"
#include "Run.hpp"
#include "app/model/AppModel.hpp"
#include "core/Profile.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using namespace hushmark;
using platform::Plist;
using testing_support::check;
using testing_support::contains;
using testing_support::Outcome;
using testing_support::SimulatedMac;

namespace {

const Tweak& tweak(const std::string& id) {
    return testing_support::tweak(id);
}

const std::string changedLine(const std::string& id) {
    return tweak(id).title + " changed since you reviewed it, so it was left as it is now.";
}

// One trial on a fresh Mac: what is there before the window reads the Mac, what the user chooses in
// the window, the command run at a random moment around what the window starts (its Apply unless
// given), and what must hold after.
struct Scenario {
    std::string name;
    std::vector<std::vector<std::string>> setUp;
    std::function<void(AppModel&)> choose;
    std::vector<std::string> command;
    std::function<void(const SimulatedMac&, const run::Finished&, const Outcome&)> check;
    std::function<void(AppModel&)> start = [](AppModel& model) { model.apply(); };
    int trials = 20;
    // A background switch shows the run sheet only for its problems; the check then gets none.
    bool sheetOnlyForProblems = false;
};

std::optional<Plist> preference(const SimulatedMac& mac, const std::string& domain, const std::string& key) {
    const auto file =
        mac.root() / "Users" / testing_support::loginName() / "Library/Preferences" / (domain + ".plist");
    auto values = Plist::read(file);
    const Plist* value = values ? values->find(key) : nullptr;
    return value ? std::optional(*value) : std::nullopt;
}

void setPreference(const SimulatedMac& mac, const std::string& domain, const std::string& key, Plist value) {
    const auto file =
        mac.root() / "Users" / testing_support::loginName() / "Library/Preferences" / (domain + ".plist");
    auto values = Plist::read(file).value_or(Plist::Dictionary{});
    (*values.dictionary())[key] = std::move(value);
    ASSERT_EQ(platform::writeFileAtomically(file, *values.serialize(Plist::Format::binary)), "");
}

std::string stateOf(const SimulatedMac& mac, const std::string& id) {
    for (const auto& item : nlohmann::json::parse(mac.hushmark({"tweaks", "--json"}).out))
        if (item["id"] == id) return item["state"];
    return "";
}

// The window finds the tweaks a command undid first and leaves them, saying so: nothing when the
// window went first (the command then had nothing to change).
void expectChangedLinesIfTheCommandWentFirst(const run::Finished& finished, const Outcome& command,
                                             const std::vector<std::string>& ids) {
    std::vector<std::string> lines;
    if (!contains(command.out, "Nothing to change."))
        for (const auto& id : ids) lines.push_back(changedLine(id));
    EXPECT_EQ(finished.problems, lines) << command.out;
}

// The user's own values of the two tweaks every trial applies first.
void expectOwnValues(const SimulatedMac& mac) {
    EXPECT_EQ(preference(mac, "com.apple.finder", "ShowPathbar"), Plist(false));
    EXPECT_EQ(preference(mac, "com.apple.dock", "autohide-delay"), Plist(0.5));
}

const std::string syncAgent = "com.example.sync";

void expectDone(const Outcome& outcome) {
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.out, "Done.") || contains(outcome.out, "Nothing to change.")) << outcome.out;
}

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"both undo the same tweaks",
         {},
         [](AppModel& model) {
             model.toggle(tweak("path-bar"), false);
             model.toggle(tweak("dock-delay"), false);
         },
         {"undo", "path-bar", "dock-delay", "--yes"},
         [](const SimulatedMac& mac, const run::Finished& finished, const Outcome& command) {
             expectDone(command);
             // The user's own values come back, whichever of the two undid the tweaks.
             expectOwnValues(mac);
             EXPECT_EQ(stateOf(mac, "path-bar"), "notApplied");
             // What the command undid first, the window says it left alone; it never undid it twice.
             expectChangedLinesIfTheCommandWentFirst(finished, command, {"path-bar", "dock-delay"});
         }},
        {"a local tweak in the window, off in the terminal",
         {},
         [](AppModel& model) { model.toggle(tweak("file-extensions"), true); },
         {"off", "--yes"},
         [](const SimulatedMac& mac, const run::Finished& finished, const Outcome& command) {
             expectDone(command);
             EXPECT_TRUE(finished.problems.empty()) << finished.problems.front();
             const auto marker = Profile::installed();
             EXPECT_TRUE(marker.on && marker.ai) << "Apple Intelligence stays off";
             EXPECT_TRUE(marker.kept.empty());
             EXPECT_EQ(stateOf(mac, "file-extensions"), "applied");
         }},
        {"a profile tweak on each side",
         {},
         [](AppModel& model) { model.toggle(tweak("analytics"), true); },
         {"apply", "improve-siri", "--yes"},
         [](const SimulatedMac&, const run::Finished& finished, const Outcome& command) {
             expectDone(command);
             EXPECT_TRUE(finished.problems.empty()) << finished.problems.front();
             EXPECT_EQ(Profile::installed().tweaks, (std::set<std::string>{"analytics", "improve-siri"}));
         }},
        {"a profile tweak in the window, off in the terminal",
         {},
         [](AppModel& model) { model.toggle(tweak("analytics"), true); },
         {"off", "--yes"},
         [](const SimulatedMac&, const run::Finished& finished, const Outcome& command) {
             expectDone(command);
             EXPECT_TRUE(finished.problems.empty()) << finished.problems.front();
             const auto marker = Profile::installed();
             EXPECT_TRUE(marker.on && marker.ai);
             EXPECT_EQ(marker.tweaks, std::set<std::string>{"analytics"});
         }},
        {"the window undoes a profile tweak, the terminal applies another",
         {{"apply", "analytics", "--yes"}},
         [](AppModel& model) { model.toggle(tweak("analytics"), false); },
         {"apply", "improve-siri", "--yes"},
         [](const SimulatedMac&, const run::Finished& finished, const Outcome& command) {
             expectDone(command);
             EXPECT_TRUE(finished.problems.empty()) << finished.problems.front();
             EXPECT_EQ(Profile::installed().tweaks, std::set<std::string>{"improve-siri"});
         }},
        // Put back by the command first, the tweak reads partly applied (one of the user's values is
        // the tweak's), and undoing it again would delete both. (The terminal's undo by name would
        // undo that partly applied tweak too, as asked, so the command here is revert.)
        {"the window undoes a tweak of two settings, the terminal everything",
         {{"apply", "smart-punctuation", "--yes"}},
         [](AppModel& model) { model.toggle(tweak("smart-punctuation"), false); },
         {"revert"},
         [](const SimulatedMac& mac, const run::Finished& finished, const Outcome& command) {
             EXPECT_EQ(command.status, 0) << command.out << command.err;
             expectOwnValues(mac);
             EXPECT_EQ(preference(mac, ".GlobalPreferences", "NSAutomaticQuoteSubstitutionEnabled"),
                       Plist(false));
             EXPECT_EQ(preference(mac, ".GlobalPreferences", "NSAutomaticDashSubstitutionEnabled"),
                       Plist(true));
             if (!finished.problems.empty()) {
                 EXPECT_EQ(finished.problems, std::vector<std::string>{changedLine("smart-punctuation")});
             }
         },
         [](AppModel& model) { model.apply(); },
         10},
        {"the window undoes everything, the terminal one tweak",
         {},
         [](AppModel&) {},
         {"undo", "path-bar", "--yes"},
         [](const SimulatedMac& mac, const run::Finished& finished, const Outcome& command) {
             expectDone(command);
             expectOwnValues(mac);
             EXPECT_TRUE(finished.problems.empty()) << finished.problems.front();
             EXPECT_TRUE(Engine::loadJournal().entries.empty());
         },
         [](AppModel& model) { model.undoEverything(); },
         10},
        // Both switch the same item off: the record keeps it as it was first, so undo turns it on.
        {"the window and the terminal switch one background item off",
         {},
         [](AppModel&) {},
         {"background", "off", syncAgent, "--yes"},
         [](const SimulatedMac& mac, const run::Finished& finished, const Outcome& command) {
             EXPECT_EQ(command.status, 0) << command.out << command.err;
             EXPECT_TRUE(finished.problems.empty()) << finished.problems.front();
             EXPECT_EQ(BackgroundItems::disabled(Engine::guiDomain()).count(syncAgent), 1u);
             ASSERT_EQ(mac.hushmark({"revert"}).status, 0);
             EXPECT_EQ(BackgroundItems::disabled(Engine::guiDomain()).count(syncAgent), 0u);
         },
         [](AppModel& model) {
             for (const auto& item : model.background())
                 if (item.label == syncAgent) model.setBackground(item, true);
         },
         10,
         true},
    };
    return all;
}

class FrontEndsAtOnce : public ::testing::TestWithParam<size_t> {};

} // namespace

TEST_P(FrontEndsAtOnce, NoValueIsLostAndNothingIsUndoneSilently) {
    const Scenario& scenario = scenarios()[GetParam()];
    std::mt19937 random(20261216 + static_cast<unsigned>(GetParam()));
    std::uniform_int_distribution<int> milliseconds(0, 250);
    for (int trial = 0; trial < scenario.trials; ++trial) {
        SCOPED_TRACE(scenario.name + ", trial " + std::to_string(trial));
        SimulatedMac mac({"--auto", "--time-scale", "50", "--models", "none", "--background"});
        // The user's own values, which only the records can bring back.
        setPreference(mac, "com.apple.finder", "ShowPathbar", false);
        setPreference(mac, "com.apple.dock", "autohide-delay", 0.5);
        setPreference(mac, ".GlobalPreferences", "NSAutomaticQuoteSubstitutionEnabled", false);
        setPreference(mac, ".GlobalPreferences", "NSAutomaticDashSubstitutionEnabled", true);
        ASSERT_EQ(mac.hushmark({"apply", "path-bar", "dock-delay", "--yes"}).status, 0);
        for (const auto& command : scenario.setUp) ASSERT_EQ(mac.hushmark(command).status, 0);

        platform::useMac(mac.root());
        auto executor = std::make_shared<testing_support::DrivenExecutor>();
        AppModel model(executor);
        executor->drain();
        scenario.choose(model);

        Outcome command;
        const int commandDelay = milliseconds(random);
        std::thread terminal([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(commandDelay));
            command = mac.hushmark(scenario.command);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(random)));
        scenario.start(model);
        executor->drain();
        terminal.join();
        if (!scenario.sheetOnlyForProblems || model.run()) {
            ASSERT_TRUE(model.run() && std::holds_alternative<run::Finished>(*model.run()));
        }
        scenario.check(mac, model.run() ? std::get<run::Finished>(*model.run()) : run::Finished{}, command);
        platform::useMac(std::nullopt);
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FrontEndsAtOnce, ::testing::Range<size_t>(0, scenarios().size()));

// Two commands that change the profile at once: the second builds on what the first installed.
TEST(ProfileCommandsAtOnce, NeitherChangeIsLostAndEverySuccessLineIsTrue) {
    struct Pair {
        std::vector<std::string> setUp;
        std::vector<std::string> first;
        std::vector<std::string> second;
        std::set<std::string> tweaks;
        bool aiOff;
    };
    const Pair pairs[] = {
        {{},
         {"apply", "analytics", "--yes"},
         {"apply", "improve-siri", "--yes"},
         {"analytics", "improve-siri"},
         false},
        {{}, {"off", "--yes"}, {"apply", "improve-siri", "--yes"}, {"improve-siri"}, true},
        {{"apply", "analytics", "--yes"},
         {"undo", "analytics", "--yes"},
         {"apply", "improve-siri", "--yes"},
         {"improve-siri"},
         false},
        {{"off", "--yes"}, {"on"}, {"apply", "analytics", "--yes"}, {"analytics"}, false},
    };
    std::mt19937 random(1216);
    std::uniform_int_distribution<int> milliseconds(0, 60);
    for (int trial = 0; trial < 40; ++trial) {
        const Pair& pair = pairs[trial % 4];
        SCOPED_TRACE("pair " + std::to_string(trial % 4) + ", trial " + std::to_string(trial));
        SimulatedMac mac({"--auto", "--time-scale", "50", "--models", "none"});
        if (!pair.setUp.empty()) {
            ASSERT_EQ(mac.hushmark(pair.setUp).status, 0);
        }
        Outcome first, second;
        std::thread one([&] { first = mac.hushmark(pair.first); });
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(random)));
        second = mac.hushmark(pair.second);
        one.join();
        for (const Outcome* outcome : {&first, &second}) {
            EXPECT_EQ(outcome->status, 0) << outcome->out << outcome->err;
            EXPECT_FALSE(contains(outcome->out, "Incomplete.")) << outcome->out;
        }
        platform::useMac(mac.root());
        const auto marker = Profile::installed();
        platform::useMac(std::nullopt);
        EXPECT_EQ(marker.tweaks, pair.tweaks);
        EXPECT_EQ(marker.on && marker.ai, pair.aiOff);
        if (HasFailure()) break;
    }
}
