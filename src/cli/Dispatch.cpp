#include "cli/Dispatch.hpp"

#include "app/model/HushmarkApp.hpp"
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "cli/TweakCommands.hpp"
#include "core/Shell.hpp"
#include "platform/Paths.hpp"
#include "platform/SystemVersion.hpp"
#include "platform/Text.hpp"
#include "selftest/SelfTest.hpp"

#include <algorithm>
#include <iostream>
#include <set>

namespace hushmark {

namespace {

const char* const helpText = R"(
Turns Apple Intelligence off and deletes its models. Optional tweaks turn off
analytics, ads and the rest. Every change can be undone.

Apple Intelligence
  hushmark                 show what is on, then turn it off (asks first)
  hushmark status          show what is on and how much space the models take
  hushmark off [options]   turn it off without the overview
      --keep a,b              leave these features on (names: hushmark features)
      --dry-run               show what would change, change nothing
      --yes                   do not ask
  hushmark on              turn Apple Intelligence back on, keep the other tweaks
  hushmark features [--json]  list the feature names

Debloat
  hushmark tweaks [--json]           list every tweak and whether it is applied
  hushmark apply <names> [options]   apply tweaks
      --preset recommended|privacy      apply a preset, Apple Intelligence off included
      --dry-run, --yes
  hushmark undo <names>              undo tweaks
  hushmark background [off|on <labels>]
                                        other apps' background items
  hushmark clean [<names>]           show space to get back, move some to the Trash
  hushmark export <file.mobileconfig> [--preset p] [<names>] [--keep a,b] [--no-ai]
                                        write the profile for an MDM
      --for iphone|ipad                 write an iPhone (ios) or iPad (ipados) profile instead.
                                        It turns Apple Intelligence off. Models stay on the device.

  hushmark revert          undo everything Hushmark changed
  hushmark app             open the Hushmark app
)";

const char* const tooOld = "Hushmark needs macOS 15.1 or newer";

// Off a Mac the refusal alone would leave a new user guessing: without a Mac folder there is no macOS.
[[noreturn]] void refuseTooOld() {
    std::error_code error;
    const auto root = platform::macRoot();
    if (!root || !std::filesystem::is_directory(*root, error))
        Term::fail(std::string(tooOld) +
                   "\nThis build works on a simulated Mac: a folder made with \"macsim init DIR\" and named "
                   "by HUSHMARK_MAC_ROOT=DIR.");
    Term::fail(tooOld);
}

bool yesOption() {
    return flag("--yes") || flag("-y");
}

void noArgumentsLeft() {
    if (!args().empty()) Term::fail("unexpected argument " + Term::quoted(args().front()));
}

void noOptionsLeft() {
    if (auto unknown = unknownOption(args())) Term::fail("unknown option " + Term::quoted(*unknown));
}

// One function per command word: its options in the order they are taken, the leftover rule, the run.

int runStatus() {
    noArgumentsLeft();
    Commands::status();
    return 0;
}

int runOff() {
    auto keepValue = option("--keep");
    const auto keep = keepValue ? featureNames(*keepValue, false) : std::set<std::string>();
    const bool dryRun = flag("--dry-run");
    const bool yes = yesOption();
    if (!args().empty()) Term::fail("unknown option " + Term::quoted(args().front()));
    return Commands::off(keep, dryRun, yes) ? 0 : 1;
}

int runRevert() {
    noArgumentsLeft();
    Commands::revert();
    return 0;
}

int runOn() {
    noArgumentsLeft();
    Commands::on();
    return 0;
}

int runFeatures() {
    const bool json = flag("--json");
    noArgumentsLeft();
    Commands::features(json);
    return 0;
}

int runTweaks() {
    const bool json = flag("--json");
    noArgumentsLeft();
    TweakCommands::list(json);
    return 0;
}

int runApply() {
    const auto preset = presetOption();
    const bool dryRun = flag("--dry-run");
    const bool yes = yesOption();
    noOptionsLeft();
    return TweakCommands::apply(args(), preset, dryRun, yes) ? 0 : 1;
}

int runUndo() {
    const bool dryRun = flag("--dry-run");
    const bool yes = yesOption();
    noOptionsLeft();
    return TweakCommands::undo(args(), dryRun, yes) ? 0 : 1;
}

int runBackground() {
    const bool yes = yesOption();
    return TweakCommands::background(args(), yes) ? 0 : 1;
}

int runClean() {
    const bool dryRun = flag("--dry-run");
    const bool yes = yesOption();
    noOptionsLeft();
    return TweakCommands::clean(args(), dryRun, yes) ? 0 : 1;
}

int runExport() {
    const auto preset = presetOption();
    auto keepValue = option("--keep");
    const auto keepAI = keepValue ? featureNames(*keepValue, true) : std::set<std::string>();
    const bool noAI = flag("--no-ai");
    const auto device = mobileDeviceOption();
    noOptionsLeft();
    if (args().empty())
        Term::fail("name the file to write, for example: hushmark export Hushmark.mobileconfig");
    const std::vector<std::string> ids(args().begin() + 1, args().end());
    TweakCommands::exportProfile(args().front(), ids, preset, keepAI, noAI, device);
    return 0;
}

int runSelftest() {
    return selfTest() ? 0 : 1;
}

int runVersion() {
    std::cout << version << '\n';
    return 0;
}

int runHelp() {
    std::cout << usage();
    return 0;
}

struct Row {
    std::vector<std::string_view> words;
    bool removeWord;
    int (*run)();
};

// clang-format off
const Row commandTable[] = {
    {{"status"},                      true,  runStatus},
    {{"off"},                         true,  runOff},
    {{"revert"},                      true,  runRevert},
    {{"on"},                          true,  runOn},
    {{"features"},                    true,  runFeatures},
    {{"tweaks"},                      true,  runTweaks},
    {{"apply"},                       true,  runApply},
    {{"undo"},                        true,  runUndo},
    {{"background"},                  true,  runBackground},
    {{"clean"},                       true,  runClean},
    {{"export"},                      true,  runExport},
    {{"selftest"},                    false, runSelftest},
    {{"--version", "-v", "version"},  false, runVersion},
    {{"help", "--help", "-h"},        false, runHelp},
};
// clang-format on

} // namespace

const std::string& usage() {
    static const std::string text = "Hushmark " + std::string(version) + helpText;
    return text;
}

std::vector<std::string>& args() {
    static std::vector<std::string> arguments;
    return arguments;
}

const std::vector<std::string>& knownCommands() {
    static const std::vector<std::string> words{"status", "off",      "on",   "revert",     "features",
                                                "tweaks", "apply",    "undo", "background", "clean",
                                                "export", "selftest", "app",  "help",       "version"};
    return words;
}

bool supportedOS() {
    static const bool supported = [] {
        const auto& running = platform::systemVersion();
        return running && *running >= platform::OSVersion{15, 1, 0};
    }();
    return supported;
}

bool flag(std::string_view name) {
    auto& list = args();
    auto found = std::find(list.begin(), list.end(), name);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

std::optional<std::string> option(std::string_view name) {
    auto& list = args();
    auto found = std::find(list.begin(), list.end(), name);
    if (found == list.end()) return std::nullopt;
    auto next = found + 1;
    if (next == list.end() || next->starts_with("-"))
        Term::fail(name == "--keep" ? std::string("--keep needs feature names")
                                    : std::string(name) + " needs a value");
    std::string value = *next;
    list.erase(found, next + 1);
    return value;
}

std::optional<Preset> presetOption() {
    auto value = option("--preset");
    if (!value) return std::nullopt;
    if (auto preset = presetNamed(*value)) return preset;
    Term::fail("there is no preset called " + Term::quoted(*value) + ". Use recommended or privacy");
}

std::optional<Mobile::Device> mobileDeviceOption() {
    auto value = option("--for");
    if (!value) return std::nullopt;
    if (auto device = Mobile::device(*value)) return device;
    Term::fail("unknown device " + Term::quoted(*value) + ". Use iphone, ios, ipad, or ipados");
}

std::set<std::string> featureNames(std::string_view value, bool lineBreaks) {
    std::set<std::string> result;
    for (const auto& piece : platform::split(value, ',')) {
        auto name = lineBreaks ? platform::trimSpacesAndNewlines(piece) : platform::trimSpaces(piece);
        if (!name.empty()) result.insert(std::move(name));
    }
    return result;
}

std::optional<std::string> unknownOption(const std::vector<std::string>& in) {
    for (const auto& argument : in)
        if (argument.starts_with("-")) return argument;
    return std::nullopt;
}

std::string unknownCommandMessage(std::string_view word) {
    std::string message = "unknown command " + Term::quoted(word);
    if (auto suggestion = suggestCommand(word))
        message += ". Did you mean " + Term::quoted(*suggestion) + "?";
    return message;
}

int commandDistance(std::string_view a, std::string_view b) {
    const auto left = platform::characters(a);
    const auto right = platform::characters(b);
    std::vector<int> previous(right.size() + 1), current(right.size() + 1);
    for (size_t j = 0; j <= right.size(); ++j) previous[j] = static_cast<int>(j);
    for (size_t i = 0; i < left.size(); ++i) {
        current[0] = static_cast<int>(i + 1);
        for (size_t j = 0; j < right.size(); ++j)
            current[j + 1] =
                left[i] == right[j] ? previous[j] : 1 + std::min({previous[j], previous[j + 1], current[j]});
        std::swap(previous, current);
    }
    return previous[right.size()];
}

std::optional<std::string> suggestCommand(std::string_view word) {
    const std::string* best = nullptr;
    int bestDistance = 0;
    for (const auto& command : knownCommands()) {
        int distance = commandDistance(word, command);
        if (best == nullptr || distance < bestDistance) {
            best = &command;
            bestDistance = distance;
        }
    }
    if (best != nullptr && bestDistance < 3) return *best;
    return std::nullopt;
}

namespace {

int dispatch(int argc, char** argv) {
    usage();
    args().assign(argv + std::min(argc, 1), argv + argc);
    knownCommands();
    supportedOS();

    const bool inBundle = args().empty() && platform::mainBundle().extension() == ".app";
    if (inBundle || (!args().empty() && args().front() == "app")) {
        if (!supportedOS()) refuseTooOld();
        Shell::inApp = true;
        HushmarkApp::main();
        return 0;
    }

    if ((args().empty() || args().front() != "selftest") && !supportedOS()) refuseTooOld();
    if (args().empty()) return runOff();

    const std::string word = args().front();
    for (const auto& row : commandTable) {
        if (std::find(row.words.begin(), row.words.end(), word) == row.words.end()) continue;
        if (row.removeWord) args().erase(args().begin());
        return row.run();
    }
    Term::fail(unknownCommandMessage(word));
}

} // namespace

int runMain(int argc, char** argv) {
    Term::holdOutput();
    return Term::finish(dispatch(argc, argv));
}

} // namespace hushmark
