// The road every run takes: the local step only where the plan changes the journal, and the model
// step's sets decided by the profile installed once the profile step is over.
#include "core/Run.hpp"

#include "Run.hpp"
#include "core/Catalog.hpp"
#include "core/Profile.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace hushmark;

namespace {

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::useMac(mac.root());
        Engine::setFolder(std::nullopt);
    }
    void TearDown() override {
        Engine::setJournalBlocked(std::nullopt);
        platform::useMac(std::nullopt);
    }
    // As System Settings installs it when the user approves.
    void install(const Profile::Contents& contents) {
        const fs::path file = mac.root() / "installed.mobileconfig";
        ASSERT_EQ(platform::writeFileAtomically(file, Profile::data(contents)), "");
        ASSERT_EQ(mac.macsim({"download", file.string()}).status, 0);
        ASSERT_EQ(mac.macsim({"approve"}).status, 0);
    }

    testing_support::SimulatedMac mac;
};

} // namespace

// However the sets were planned, the profile of the model step's moment decides: none go without a
// profile that turns Apple Intelligence off, and none that a feature it keeps on needs.
TEST_F(RunTest, TheModelStepFollowsTheProfileInstalledThen) {
    const auto every = Catalog::setsToRemove({});
    const auto models = [&] {
        hushmark::Run run;
        run.plan(
            [&] {
                Plan plan;
                plan.local = Plan::Local::nothing;
                plan.models = every;
                return plan;
            },
            RunLocks::Needs::nothing);
        return run.models();
    };
    EXPECT_FALSE(models()) << "no profile";
    install({std::nullopt, {"analytics"}});
    EXPECT_FALSE(models()) << "a profile that leaves Apple Intelligence on";
    install({std::set<std::string>{"genmoji"}, {}});
    const auto sets = models();
    ASSERT_TRUE(sets);
    EXPECT_EQ(*sets, Catalog::setsToRemove({"genmoji"}));
    EXPECT_LT(sets->size(), every.size()) << "genmoji's sets stay";
}

// A journal that can be neither read nor moved aside refuses every local step, also one with no tweak
// in it, and stops nothing of a run whose plan leaves the journal alone: that run never loads it.
TEST_F(RunTest, OnlyAPlanThatChangesTheJournalLoadsIt) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    const fs::path folder = Engine::folder();
    fs::create_directories(folder);
    ASSERT_EQ(platform::writeFileAtomically(Engine::journalURL(), "garbage"), "");
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);

    hushmark::Run off;
    ASSERT_NE(off.plan([] { return Plan::off({}, Profile::installed()); }, RunLocks::Needs::profile),
              nullptr);
    EXPECT_TRUE(off.local().empty());
    EXPECT_FALSE(Engine::journalBlocked()) << "never loaded";

    hushmark::Run tweaks;
    ASSERT_NE(tweaks.plan([] { return Plan{}; }), nullptr);
    testing::internal::CaptureStderr();
    const auto lines = tweaks.local();
    const std::string warned = testing::internal::GetCapturedStderr();
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().ends_with("so Hushmark changes nothing until it is moved or fixed."))
        << lines.front();
    EXPECT_EQ(warned, "warning: " + lines.front() + "\n");
    EXPECT_EQ(platform::readFile(Engine::journalURL()), "garbage");
}
