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
// the window, the command run at a random moment around the window's Apply, and what must hold after.
struct Scenario {
    std::string name;
    std::vector<std::vector<std::string>> setUp;
    std::function<void(AppModel&)> choose;
    std::vector<std::string> command;
    std::function<void(const SimulatedMac&, const run::Finished&, const Outcome&)> check;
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

// The window may find a tweak the command already changed the same way: it says so and leaves it.
void expectOnlyChangedLines(const run::Finished& finished, const std::set<std::string>& ids) {
    for (const auto& line : finished.problems) {
        const bool known =
            std::any_of(ids.begin(), ids.end(), [&](const auto& id) { return line == changedLine(id); });
        EXPECT_TRUE(known) << line;
    }
}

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
             EXPECT_EQ(preference(mac, "com.apple.finder", "ShowPathbar"), Plist(false));
             EXPECT_EQ(preference(mac, "com.apple.dock", "autohide-delay"), Plist(0.5));
             EXPECT_EQ(stateOf(mac, "path-bar"), "notApplied");
             expectOnlyChangedLines(finished, {"path-bar", "dock-delay"});
             // What the command undid first, the window says it left alone; it never undid it twice.
             if (contains(command.out, "Nothing to change.")) {
                 EXPECT_TRUE(finished.problems.empty());
             }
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
    };
    return all;
}

class FrontEndsAtOnce : public ::testing::TestWithParam<size_t> {};

} // namespace

TEST_P(FrontEndsAtOnce, NoValueIsLostAndNothingIsUndoneSilently) {
    const Scenario& scenario = scenarios()[GetParam()];
    constexpr int trials = 20;
    std::mt19937 random(20261216 + static_cast<unsigned>(GetParam()));
    std::uniform_int_distribution<int> milliseconds(0, 250);
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(scenario.name + ", trial " + std::to_string(trial));
        SimulatedMac mac({"--auto", "--time-scale", "50", "--models", "none"});
        // The user's own values, which only the records can bring back.
        setPreference(mac, "com.apple.finder", "ShowPathbar", false);
        setPreference(mac, "com.apple.dock", "autohide-delay", 0.5);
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
        model.apply();
        executor->drain();
        terminal.join();
        ASSERT_TRUE(model.run() && std::holds_alternative<run::Finished>(*model.run()));
        scenario.check(mac, std::get<run::Finished>(*model.run()), command);
        platform::useMac(std::nullopt);
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FrontEndsAtOnce, ::testing::Range<size_t>(0, 5));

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
