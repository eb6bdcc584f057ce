// The status and features commands on simulated Macs, and the pending macOS update.
#include "Run.hpp"
#include "core/PendingUpdate.hpp"
#include "core/Profile.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using hushmark::platform::Plist;
using testing_support::Outcome;
using testing_support::SimulatedMac;

namespace {

const std::string featuresAllOn = R"(Features
  Siri and Siri AI                        on
  ChatGPT and other AI extensions         on
  Writing Tools                           on
  Genmoji                                 on
  Image Playground                        on
  Mail summaries and smart replies        on
  Notification summaries                  on
  Messages summaries                      on
  Safari summaries                        on
  Notes transcription summaries           on
  Inline text predictions                 on
  Spatial Photos                          on
  Photos Clean Up                         on
  Xcode predictive code completion        on
)";

void macsim(const SimulatedMac& mac, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin() + 1, mac.root().string());
    auto outcome = testing_support::run(testing_support::macsim(), arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
}

// Installs the program's profile for "off, keep these" as System Settings would.
void installProfile(const SimulatedMac& mac, const std::set<std::string>& kept) {
    hushmark::platform::useMac(mac.root());
    const std::string bytes = hushmark::Profile::data({kept, {}});
    hushmark::platform::useMac(std::nullopt);
    const fs::path file = mac.root() / "Hushmark.mobileconfig";
    ASSERT_EQ(hushmark::platform::writeFileAtomically(file, bytes), "");
    macsim(mac, {"download", file.string()});
    macsim(mac, {"approve"});
}

int inventoryRequests(const SimulatedMac& mac) {
    std::ifstream log(mac.root() / ".macsim" / "asset-requests.log");
    int count = 0;
    for (std::string line; std::getline(log, line);) count += line == "information";
    return count;
}

} // namespace

TEST(Status, AFreshMacHasEverythingOn) {
    SimulatedMac mac({"--model-bytes", "1500000000"});
    Outcome outcome = mac.hushmark({"status"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "Hushmark 1.2.2  \xc2\xb7  macOS 26.2\n\n" + featuresAllOn + R"(
Models on disk
  Apple Intelligence foundation models    1.5 GB
  Image and Genmoji models                1.5 GB
  Spatial Photos models                   1.5 GB
  Photos Clean Up models                  1.5 GB
  Xcode code completion models            1.5 GB
  Total                                   7.5 GB

Turn it off with: hushmark
)");
    EXPECT_EQ(inventoryRequests(mac), 1) << "one inventory request for the whole report";
}

TEST(Status, WithTheProfileEverythingIsLockedOff) {
    SimulatedMac mac({"--models", "none"});
    installProfile(mac, {});
    testing_support::RunOptions undo;
    undo.env["HUSHMARK_UNDO"] = "my-undo";
    Outcome outcome = mac.hushmark({"status"}, undo);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("  Siri and Siri AI                        off (locked)\n"),
              std::string::npos);
    EXPECT_NE(outcome.out.find("  Photos Clean Up                         off (locked)\n"),
              std::string::npos);
    EXPECT_EQ(outcome.out.find(" on\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("  Apple Intelligence foundation models    none\n"), std::string::npos);
    EXPECT_NE(outcome.out.find(
                  "  Total                                   0 MB\n"
                  "  macOS removes deleted model files itself, so System Settings can count them for a "
                  "while.\n"),
              std::string::npos);
    EXPECT_TRUE(outcome.out.ends_with("\nApple Intelligence is off. Undo with: my-undo\n")) << outcome.out;

    undo.env["HUSHMARK_UNDO"] = "";
    EXPECT_TRUE(mac.hushmark({"status"}, undo).out.ends_with("Apple Intelligence is off. Undo with: \n"));

    testing_support::RunOptions colour;
    colour.env["CLICOLOR_FORCE"] = "1";
    EXPECT_NE(mac.hushmark({"status"}, colour).out.find("\x1b[32moff\x1b[0m\x1b[2m (locked)\x1b[0m\n"),
              std::string::npos);
}

TEST(Status, AKeptFeatureKeepsTheCallToTurnItOff) {
    SimulatedMac mac({"--models", "none"});
    installProfile(mac, {"genmoji"});
    Outcome outcome = mac.hushmark({"status"});
    EXPECT_NE(outcome.out.find("  Genmoji                                 on\n"), std::string::npos)
        << outcome.out;
    EXPECT_TRUE(outcome.out.ends_with("\nTurn it off with: hushmark\n"));
}

TEST(Status, UnknownSizesAndLeftoverFiles) {
    SimulatedMac noFramework({"--no-asset-framework"});
    Outcome outcome = noFramework.hushmark({"status"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find(
                  "Models on disk\n  Apple's asset service did not answer, so the sizes are unknown.\n\n"
                  "Turn it off with: hushmark\n"),
              std::string::npos)
        << outcome.out;

    SimulatedMac mac({"--model-bytes", "5000000"});
    macsim(mac, {"asset", "com.apple.MobileAsset.UAF.FM.Visual", "--size", "0"});
    outcome = mac.hushmark({"status"});
    EXPECT_NE(outcome.out.find("  Image and Genmoji models                files left in its folder\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("  Total                                   20 MB\n"), std::string::npos);

    macsim(mac, {"asset-service", "--inventory", "unavailable"});
    macsim(mac, {"asset", "com.apple.modelcatalog", "--size", "unknown"});
    outcome = mac.hushmark({"status"});
    EXPECT_NE(outcome.out.find("  Apple Intelligence foundation models    unknown\n"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("  Total                                   unknown\n"), std::string::npos);
}

TEST(Status, PendingUpdateWarningOnlyWhileDownloadsAreBlocked) {
    const std::string warning =
        "! macOS 26.3 is ready to install. Its download can stop for about 2 hours of awake "
        "time while macOS retries the blocked models, then it carries on by itself.\n"
        "  To skip the wait: hushmark on, restart, update, then hushmark off.\n\n";
    SimulatedMac mac({"--models", "none", "--updates", "tools,macos"});
    EXPECT_EQ(mac.hushmark({"status"}).out.find(warning), std::string::npos) << "no profile";
    installProfile(mac, {});
    EXPECT_NE(mac.hushmark({"status"})
                  .out.find("0 MB\n  macOS removes deleted model files itself, so System "
                            "Settings can count them for a while.\n\n" +
                            warning + "Apple Intelligence is off."),
              std::string::npos);

    SimulatedMac others({"--models", "none", "--updates", "tools,current,malformed"});
    installProfile(others, {});
    EXPECT_EQ(others.hushmark({"status"}).out.find("is ready to install"), std::string::npos);

    SimulatedMac keepingAll({"--models", "none", "--updates", "macos"});
    std::set<std::string> all;
    for (const char* id :
         {"siri", "chatgpt", "writing-tools", "genmoji", "image-playground", "mail", "notification-summaries",
          "messages-summaries", "safari-summaries", "notes-summaries", "inline-predictions", "spatial-photos",
          "photos-clean-up", "xcode-completion"})
        all.insert(id);
    installProfile(keepingAll, all);
    EXPECT_EQ(keepingAll.hushmark({"status"}).out.find("is ready to install"), std::string::npos)
        << "nothing blocked";
}

TEST(Features, TextAndJson) {
    SimulatedMac mac({"--version", "15.1"});
    Outcome text = mac.hushmark({"features"});
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(
        text.out.starts_with("siri                      Siri and Siri AI\nwriting-tools             Writing "
                             "Tools\n"));
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 10);

    testing_support::RunOptions colour;
    colour.env["CLICOLOR_FORCE"] = "1";
    Outcome json = mac.hushmark({"features", "--json"}, colour);
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.err, "");
    EXPECT_TRUE(
        json.out.starts_with("[\n  {\n    \"id\" : \"siri\",\n    \"title\" : \"Siri and Siri AI\"\n  },"));
    EXPECT_TRUE(json.out.ends_with("\n  }\n]\n"));
    const auto parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed.size(), 10u);
    EXPECT_EQ(parsed[9]["id"], "xcode-completion");

    testing_support::TempFolder folder("json");
    const fs::path file = folder.path() / "features.json";
    { std::ofstream(file) << json.out; }
    EXPECT_EQ(testing_support::run("/usr/bin/python3", {"-m", "json.tool", file.string()}).status, 0);
}

TEST(PendingUpdate, FindsTheMacOSUpdateThatIsNotRunning) {
    const auto item = [](Plist name, std::optional<Plist> version) {
        Plist::Dictionary entry{{"Display Name", std::move(name)}};
        if (version) entry["Display Version"] = *version;
        return Plist(entry);
    };
    const auto list = [](Plist::Array items) {
        return Plist::Dictionary{{"RecommendedUpdates", std::move(items)}};
    };
    const Plist tools = item("Command Line Tools for Xcode 27.2", Plist("27.2"));
    const Plist macOS = item("macOS 27.2", Plist("27.2"));
    struct Case {
        Plist::Dictionary preferences;
        std::string running;
        std::optional<std::string> name;
    };
    const Case table[] = {
        {list({tools, macOS}), "27.0", "macOS 27.2"},
        {list({tools}), "27.0", std::nullopt},
        {list({macOS}), "27.2", std::nullopt},
        {{}, "27.0", std::nullopt},
        {list({item("macOS 27.3", std::nullopt)}), "27.0", "macOS 27.3"},
        {list({item("macOS 27.3", Plist(27))}), "27.0", "macOS 27.3"},
        {list({item("macOS 27.0", Plist("27.0")), item("macOS 27.1", Plist("27.1"))}), "27.0", "macOS 27.1"},
        {list({item("macOS 15.1.0", Plist("15.1.0"))}), "15.1", "macOS 15.1.0"},
        {list({item("MacOS 27.2", Plist("27.2")), item(" macOS 27.2", Plist("27.2"))}), "27.0", std::nullopt},
        {list({macOS, Plist("not a dictionary")}), "27.0", std::nullopt},
        {{{"RecommendedUpdates", "none"}}, "27.0", std::nullopt},
    };
    for (const auto& c : table) EXPECT_EQ(hushmark::PendingUpdate::name(c.preferences, c.running), c.name);
}
