/*
 * Runs the macsim tool and checks the folders it lays out and the answers it gives. One test
 * builds simulated Macs and reads them back through the platform layer; the other passes malformed
 * commands, which must end with status 2, a usage line and nothing created.
 */
#include "Run.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"
#include "platform/SystemVersion.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using hushmark::platform::OSVersion;
using testing_support::run;

TEST(Macsim, InitLaysOutAMac) {
    testing_support::SimulatedMac mac({"--version", "15.3.1"});
    EXPECT_EQ(hushmark::platform::readSystemVersion(mac.root()), (OSVersion{15, 3, 1}));
    const fs::path home = hushmark::platform::home(mac.root());
    for (const char* folder :
         {"Library/Preferences/ByHost", "Library/Application Support", "Downloads", ".Trash"})
        EXPECT_TRUE(fs::is_directory(home / folder)) << folder;
    // A UUID in text form takes 36 characters, so the file holds exactly one byte more.
    EXPECT_EQ(fs::file_size(mac.root() / ".macsim" / "host-uuid"), 37u);

    testing_support::SimulatedMac current;
    EXPECT_EQ(hushmark::platform::readSystemVersion(current.root())->major, 26);
}

TEST(Macsim, BadArgumentsGetAUsageLine) {
    testing_support::TempFolder folder("macsim");
    const std::vector<std::vector<std::string>> cases{
        {},
        {"init"},
        {"init", (folder.path() / "m").string(), "--version"},
        {"init", (folder.path() / "m").string(), "--version", "fifteen"},
        {"init", (folder.path() / "m").string(), "--version", "15."},
        {"init", (folder.path() / "m").string(), "--user"},
        {"init", (folder.path() / "m").string(), "--colour", "blue"},
        {"dialog", (folder.path() / "m").string()},
        {"dialog", (folder.path() / "m").string(), "maybe"},
        {"frobnicate"},
    };
    for (const auto& arguments : cases) {
        auto outcome = run(testing_support::macsim(), arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err.rfind("usage: macsim", 0), 0u) << outcome.err;
    }
    // Several cases are wrong only in their last argument, so a macsim that created the folder
    // before checking the whole command would be caught here.
    EXPECT_FALSE(fs::exists(folder.path() / "m"));
}
