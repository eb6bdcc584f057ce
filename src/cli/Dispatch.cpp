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

// What the command line gave a command: its options, and what was left after them.
struct Given {
    std::set<std::string> keep;
    bool dryRun = false;
    bool yes = false;
    bool json = false;
    bool noAI = false;
    std::optional<Preset> preset;
    std::optional<Mobile::Device> device;
    /// Tweak or item names, the file to write and its names, or background's action and labels.
    std::vector<std::string> rest;
};

// One function per command word: what it runs with what it was given.

Outcome runStatus(const Given&) {
    Commands::status();
    return true;
}

Outcome runOff(const Given& given) {
    return Commands::off(given.keep, given.dryRun, given.yes);
}

Outcome runRevert(const Given&) {
    return Commands::revert();
}

Outcome runOn(const Given&) {
    return Commands::on();
}

Outcome runFeatures(const Given& given) {
    Commands::features(given.json);
    return true;
}

Outcome runTweaks(const Given& given) {
    TweakCommands::list(given.json);
    return true;
}

Outcome runApply(const Given& given) {
    return TweakCommands::apply(given.rest, given.preset, given.dryRun, given.yes);
}

Outcome runUndo(const Given& given) {
    return TweakCommands::undo(given.rest, given.dryRun, given.yes);
}

Outcome runBackground(const Given& given) {
    return TweakCommands::background(given.rest, given.yes);
}

Outcome runClean(const Given& given) {
    return TweakCommands::clean(given.rest, given.dryRun, given.yes);
}

Outcome runExport(const Given& given) {
    const std::vector<std::string> ids(given.rest.begin() + 1, given.rest.end());
    return TweakCommands::exportProfile(given.rest.front(), ids, given.preset, given.keep, given.noAI,
                                        given.device);
}

// What the entry point handed over.
Runners handed = {};

Outcome runApp(const Given&) {
    Shell::inApp = true;
    if (auto failure = handed.app()) return Outcome::fatal(*failure);
    return true;
}

// No arguments: the window inside an application bundle, else off.
Outcome runBare(const Given& given) {
    return platform::mainBundle().extension() == ".app" ? runApp(given) : runOff(given);
}

Outcome runSelftest(const Given&) {
    return handed.selfTest();
}

Outcome runVersion(const Given&) {
    std::cout << version << '\n';
    return true;
}

Outcome runHelp(const Given&) {
    std::cout << usage();
    return true;
}

// An option a command takes, by the function that takes it.
enum class Take {
    keep,               ///< `option("--keep")`, each name trimmed of blanks
    keepWithLineBreaks, ///< the same, each name trimmed of line breaks too
    dryRun,             ///< `flag("--dry-run")`
    yes,                ///< `flag("--yes")`, and only without it `flag("-y")`
    json,               ///< `flag("--json")`
    noAI,               ///< `flag("--no-ai")`
    preset,             ///< `presetOption()`
    device,             ///< `mobileDeviceOption()`
};

// What a command does with the arguments left after its options.
enum class Rest {
    unexpected, ///< the first one fails with "unexpected argument"
    unknown,    ///< the first one fails with "unknown option", whatever it looks like
    names,      ///< one that begins with "-" fails with "unknown option"; the others are names
    file,       ///< as names, and the first is the file to write, which must be there
    passed,     ///< passed on as they are
    ignored,    ///< not looked at
};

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
    Outcome (*run)(const Given&);
    /// Its options, in the order they are taken from the arguments.
    std::vector<Take> takes;
    Rest rest;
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

// Each command once, with its options and its help. The words' order decides ties between
// suggestions; the help lists each section's commands in this order as well.
using enum Section;
using enum Take;
using enum Rest;
// clang-format off
const Command commands[] = {
    // The bare command's arguments are none, so it takes off's options as nothing given.
    {intelligence, "",                  runBare,     {},                    unexpected,
        "show what is on, then turn it off (asks first)"},
    {intelligence, "status",            runStatus,   {},                    unexpected,
        "show what is on and how much space the models take"},
    {intelligence, "off [options]",     runOff,      {keep, dryRun, yes},   unknown,
        "turn it off without the overview",
        {{"--keep a,b",                 "leave these features on (names: hushmark features)"},
         {"--dry-run",                  "show what would change, change nothing"},
         {"--yes",                      "do not ask"}}},
    {intelligence, "on",                runOn,       {},                    unexpected,
        "turn Apple Intelligence back on, keep the other tweaks"},
    {closing,      "revert",            runRevert,   {},                    unexpected,
        "undo everything Hushmark changed"},
    {intelligence, "features [--json]", runFeatures, {json},                unexpected,
        "list the feature names"},
    {debloat,      "tweaks [--json]",   runTweaks,   {json},                unexpected,
        "list every tweak and whether it is applied"},
    {debloat,      "apply <names> [options]", runApply, {preset, dryRun, yes}, names,
        "apply tweaks",
        {{"--preset recommended|privacy", "apply a preset, Apple Intelligence off included"},
         {"--dry-run, --yes"}}},
    {debloat,      "undo <names>",      runUndo,     {dryRun, yes},         names,
        "undo tweaks"},
    {debloat,      "background [off|on <labels>]", runBackground, {yes},    passed,
        "other apps' background items"},
    {debloat,      "clean [<names>]",   runClean,    {dryRun, yes},         names,
        "show space to get back, move some to the Trash"},
    {debloat,      "export <file.mobileconfig> [--preset p] [<names>] [--keep a,b] [--no-ai]", runExport,
                   {preset, keepWithLineBreaks, noAI, device},                file,
        "write the profile for an MDM",
        {{"--for iphone|ipad",          "write an iPhone (ios) or iPad (ipados) profile instead.\n"
                                        "It turns Apple Intelligence off. Models stay on the device."}}},
    {unlisted,     "selftest",          runSelftest, {},                    ignored, {}, {}, {}, anyMacOS},
    {closing,      "app",               runApp,      {},                    ignored,
        "open the Hushmark app"},
    {unlisted,     "help",              runHelp,     {},                    ignored, {}, {}, {"--help", "-h"}},
    {unlisted,     "version",           runVersion,  {},                    ignored, {}, {}, {"--version", "-v"}},
};
// clang-format on

// The command's options, taken in its order, and what its rule makes of the arguments left: the
// message of a command line it refuses. The option functions fail on a value they refuse.
std::optional<std::string> parse(const Command& command, Given& given) {
    for (const Take take : command.takes) {
        switch (take) {
        case keep:
        case keepWithLineBreaks:
            if (auto value = option("--keep")) given.keep = featureNames(*value, take == keepWithLineBreaks);
            break;
        case dryRun:
            given.dryRun = flag("--dry-run");
            break;
        case yes:
            given.yes = flag("--yes") || flag("-y");
            break;
        case json:
            given.json = flag("--json");
            break;
        case noAI:
            given.noAI = flag("--no-ai");
            break;
        case preset:
            given.preset = presetOption();
            break;
        case device:
            given.device = mobileDeviceOption();
            break;
        }
    }
    const auto& left = args();
    switch (command.rest) {
    case unexpected:
        if (!left.empty()) return "unexpected argument " + Term::named(left.front());
        return std::nullopt;
    case unknown:
        if (!left.empty()) return "unknown option " + Term::named(left.front());
        return std::nullopt;
    case names:
    case file:
        if (auto found = unknownOption(left)) return "unknown option " + Term::named(*found);
        if (command.rest == file && left.empty())
            return "name the file to write, for example: hushmark export Hushmark.mobileconfig";
        given.rest = left;
        return std::nullopt;
    case passed:
        given.rest = left;
        return std::nullopt;
    case ignored:
        return std::nullopt;
    }
    return std::nullopt;
}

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

// The one place the process ends for a command: every lock it held went with it.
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
    Given given;
    if (auto refused = parse(*command, given)) Term::fail(*refused);
    const Outcome outcome = command->run(given);
    if (outcome.error()) Term::fail(*outcome.error());
    return outcome.finished() ? 0 : 1;
}

} // namespace

int runMain(int argc, char** argv, Runners runners) {
    handed = runners;
    Term::holdOutput();
    return Term::finish(dispatch(argc, argv));
}

} // namespace hushmark
