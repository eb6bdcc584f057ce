#include "cli/Dispatch.hpp"

#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "cli/TweakCommands.hpp"
#include "core/Shell.hpp"
#include "core/Version.hpp"
#include "platform/Paths.hpp"
#include "platform/SystemVersion.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <iostream>
#include <set>

namespace hushmark {

namespace {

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
    if (!args().empty()) Term::fail("unexpected argument " + Term::named(args().front()));
}

void noOptionsLeft() {
    if (auto unknown = unknownOption(args())) Term::fail("unknown option " + Term::named(*unknown));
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
    if (!args().empty()) Term::fail("unknown option " + Term::named(args().front()));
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

// What the entry point handed over.
Runners handed = {};

int runApp() {
    Shell::inApp = true;
    if (auto failure = handed.app()) Term::fail(*failure);
    return 0;
}

// No arguments: the window inside an application bundle, else off.
int runBare() {
    return platform::mainBundle().extension() == ".app" ? runApp() : runOff();
}

int runSelftest() {
    return handed.selfTest() ? 0 : 1;
}

int runVersion() {
    std::cout << version << '\n';
    return 0;
}

int runHelp() {
    std::cout << usage();
    return 0;
}

// Where the help lists a command: under a heading, with the column its texts start at, and the
// column of its options' texts and of the lines that follow.
enum class Section { intelligence, debloat, closing, unlisted };

struct Layout {
    std::string_view heading;
    size_t column;
    size_t optionColumn;
};

const Layout layouts[] = {{"Apple Intelligence", 27, 30}, {"Debloat", 37, 40}, {"", 27, 30}};

struct Option {
    std::string_view usage;
    /// Its lines, separated by line breaks; none for an option listed without a text.
    std::string_view text = {};
};

struct Command {
    Section section;
    /// The help's line after "hushmark ": the command word, then its arguments. The bare command
    /// has none.
    std::string_view synopsis;
    int (*run)();
    std::string_view text = {};
    std::vector<Option> options = {};
    std::vector<std::string_view> aliases = {};
    bool anyMacOS = false;

    std::string_view word() const { return synopsis.substr(0, synopsis.find(' ')); }
    /// Whether the first argument names it, exactly: its word or an alias.
    bool named(std::string_view given) const {
        return (!word().empty() && word() == given) ||
               std::find(aliases.begin(), aliases.end(), given) != aliases.end();
    }
};

constexpr bool anyMacOS = true;

// Each command once, with its help. The words' order decides ties between suggestions; the help
// lists each section's commands in this order as well.
using enum Section;
// clang-format off
const Command commands[] = {
    {intelligence, "",                  runBare,     "show what is on, then turn it off (asks first)"},
    {intelligence, "status",            runStatus,   "show what is on and how much space the models take"},
    {intelligence, "off [options]",     runOff,      "turn it off without the overview",
        {{"--keep a,b",                 "leave these features on (names: hushmark features)"},
         {"--dry-run",                  "show what would change, change nothing"},
         {"--yes",                      "do not ask"}}},
    {intelligence, "on",                runOn,       "turn Apple Intelligence back on, keep the other tweaks"},
    {closing,      "revert",            runRevert,   "undo everything Hushmark changed"},
    {intelligence, "features [--json]", runFeatures, "list the feature names"},
    {debloat,      "tweaks [--json]",   runTweaks,   "list every tweak and whether it is applied"},
    {debloat,      "apply <names> [options]", runApply, "apply tweaks",
        {{"--preset recommended|privacy", "apply a preset, Apple Intelligence off included"},
         {"--dry-run, --yes"}}},
    {debloat,      "undo <names>",      runUndo,     "undo tweaks"},
    {debloat,      "background [off|on <labels>]", runBackground, "other apps' background items"},
    {debloat,      "clean [<names>]",   runClean,    "show space to get back, move some to the Trash"},
    {debloat,      "export <file.mobileconfig> [--preset p] [<names>] [--keep a,b] [--no-ai]", runExport,
                                                     "write the profile for an MDM",
        {{"--for iphone|ipad",          "write an iPhone (ios) or iPad (ipados) profile instead.\n"
                                        "It turns Apple Intelligence off. Models stay on the device."}}},
    {unlisted,     "selftest",          runSelftest, {}, {}, {}, anyMacOS},
    {closing,      "app",               runApp,      "open the Hushmark app"},
    {unlisted,     "help",              runHelp,     {}, {}, {"--help", "-h"}},
    {unlisted,     "version",           runVersion,  {}, {}, {"--version", "-v"}},
};
// clang-format on

// One entry of the help: `left`, then the text's lines. The first starts at `column`, or two blanks
// after a longer `left` as long as that is by `next`; otherwise it and the lines after it start at
// `next` on lines of their own.
void addEntry(std::string& help, std::string left, std::string_view text, size_t column, size_t next) {
    if (text.empty()) {
        help += left + '\n';
        return;
    }
    if (left.size() < column) {
        left.resize(column, ' ');
    } else if (left.size() + 2 <= next) {
        left += "  ";
    } else {
        help += left + '\n';
        left = std::string(next, ' ');
    }
    for (const auto& line : platform::split(text, '\n')) {
        help += left + line + '\n';
        left = std::string(next, ' ');
    }
}

std::string helpText() {
    std::string help = "\nTurns Apple Intelligence off and deletes its models. Optional tweaks turn off\n"
                       "analytics, ads and the rest. Every change can be undone.\n";
    for (const Section section : {intelligence, debloat, closing}) {
        const Layout& layout = layouts[static_cast<size_t>(section)];
        help += '\n';
        if (!layout.heading.empty()) help += std::string(layout.heading) + '\n';
        for (const Command& command : commands) {
            if (command.section != section) continue;
            addEntry(help, "  hushmark " + std::string(command.synopsis), command.text, layout.column,
                     layout.optionColumn);
            for (const Option& option : command.options)
                addEntry(help, "      " + std::string(option.usage), option.text, layout.optionColumn,
                         layout.optionColumn);
        }
    }
    return help;
}

// The command the arguments name by their first word; with none, the bare command.
const Command* commandFor(const std::vector<std::string>& arguments) {
    for (const Command& command : commands)
        if (arguments.empty() ? command.synopsis.empty() : command.named(arguments.front())) return &command;
    return nullptr;
}

} // namespace

const std::string& usage() {
    static const std::string text = "Hushmark " + std::string(version) + helpText();
    return text;
}

std::vector<std::string>& args() {
    static std::vector<std::string> arguments;
    return arguments;
}

const std::vector<std::string>& knownCommands() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        for (const Command& command : commands)
            if (!command.word().empty()) list.emplace_back(command.word());
        return list;
    }();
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
    // The help text and the suggestion list are made when first needed: every command's start
    // would pay for them.
    args().assign(argv + std::min(argc, 1), argv + argc);

    // Every command waits for a macOS it knows, an unknown word too; the self-test runs anywhere.
    const Command* command = commandFor(args());
    if ((command == nullptr || !command->anyMacOS) && !supportedOS()) refuseTooOld();
    if (command == nullptr) Term::fail(unknownCommandMessage(args().front()));
    // The commands that take options see them alone; the others ignore what follows.
    if (!args().empty()) args().erase(args().begin());
    return command->run();
}

} // namespace

int runMain(int argc, char** argv, Runners runners) {
    handed = runners;
    Term::holdOutput();
    return Term::finish(dispatch(argc, argv));
}

} // namespace hushmark
