// The process entry: window application or one command, the version gate, the command words with
// their options, and the suggestion of a close command word after a typo.
#pragma once

#include "core/Mobile.hpp"
#include "core/Preset.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark {

/// "Hushmark 1.2.2" and the help text.
const std::string& usage();

/// The process arguments without the program path; option functions remove what they consume.
std::vector<std::string>& args();

/// The command words, in the order that decides ties between suggestions.
const std::vector<std::string>& knownCommands();

/// Whether the running system is at least macOS 15.1.0.
bool supportedOS();

/// Removes the first argument equal to `name`; whether there was one.
bool flag(std::string_view name);

/// The value after the first argument equal to `name`, both removed; nothing when the option is
/// absent. A missing value (none follows, or it begins with "-") fails.
std::optional<std::string> option(std::string_view name);

std::optional<Preset> presetOption();
std::optional<Mobile::Device> mobileDeviceOption();

/// A --keep value split at commas, each piece trimmed of blanks (and, with `lineBreaks`, of line
/// breaks too), empty pieces dropped.
std::set<std::string> featureNames(std::string_view value, bool lineBreaks);

/// The first element that begins with "-".
std::optional<std::string> unknownOption(const std::vector<std::string>& in);

std::string unknownCommandMessage(std::string_view word);

/// Levenshtein distance in user-perceived characters.
int commandDistance(std::string_view a, std::string_view b);

/// The first known command with the smallest distance, when that distance is at most 2.
std::optional<std::string> suggestCommand(std::string_view word);

/// What the command line starts but lies above it: the entry point hands them over.
struct Runners {
    /// Runs the window application until it quits; the reason when it couldn't be started.
    std::optional<std::string> (*app)();
    /// Runs every check of the self-test; whether all held.
    bool (*selfTest)();
};

/// Runs the process: returns its exit status.
int runMain(int argc, char** argv, Runners runners);

} // namespace hushmark
