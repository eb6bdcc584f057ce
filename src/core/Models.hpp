// Apple Intelligence model sets through the asset service: inventory, sizes, model folders, the
// asset type each set has on this macOS, and removal with retries while macOS holds a set.
#pragma once

#include "core/Catalog.hpp"
#include "platform/Error.hpp"
#include "platform/Plist.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hushmark {

enum class FeatureState { lockedOff, off, on, unknown };

/// Bytes per asset type.
using Inventory = std::map<std::string, std::int64_t>;
/// A size reading: nothing is unknown.
using SizeReader = std::function<std::optional<std::int64_t>(const std::string& set)>;
/// (set name, reason) pairs of sets that were not deleted or were left alone.
using SetReasons = std::vector<std::pair<std::string, std::string>>;

/// The outcome of a model removal as the command line's removal decision makes it.
struct ModelRemovalResult {
    std::optional<std::int64_t> before;
    std::optional<std::int64_t> after;
    SetReasons failures;
    bool confirmed = false;

    bool complete() const { return failures.empty() && confirmed && after == 0; }
};

namespace Models {

/// The result of one reset request.
struct ResetOutcome {
    enum class Kind { done, locked, timedOut, failed } kind;
    std::string message; ///< for failed: description (domain code)
    bool operator==(const ResetOutcome&) const = default;
};

/// Where callers look for model folders.
inline const std::string assetsRoot = "/System/Library/AssetsV2";

Inventory parseInventory(const platform::Plist::Dictionary& information);

/// The inventory, cached for one second (a failed reading too); nothing without an asset service.
std::optional<Inventory> inventory();

/// A model set's downloaded bytes; nothing when unknown.
std::optional<std::int64_t> bytes(const std::string& set);

/// The sum of the readings; unknown as soon as one is. No reading at all for an empty list.
std::optional<std::int64_t> total(const std::vector<std::string>& sets, const SizeReader& read);

/// The number of entries in a folder ("." and ".." not counted); nothing when it can't be read.
std::optional<std::int64_t> entryCount(const std::string& folder);

/// Whether the asset type's model folder below `root` (a disk path) still holds model files; every
/// doubt counts as holding files.
bool folderHoldsFiles(const std::string& assetType, const std::string& root);
/// Whether the model folder of any of the named sets, on this Mac, still holds model files.
bool anyFolderHoldsFiles(const std::vector<std::string>& sets);
/// Whether a model set still holds something on this Mac: a known size above 0 (an unknown one counts
/// as nothing), or, for a catalogue set, files left in its model folder.
bool holdsSomething(const std::string& set);

struct Matching {
    std::vector<std::string> matched;
    SetReasons skipped;
};

/// Which sets this macOS knows under the catalogue's asset type; throws `Failure` for a name outside
/// the catalogue.
Matching matching(const std::vector<std::string>& sets,
                  const std::function<std::optional<std::string>(const std::string&)>& assetType);

/// Whether the error says macOS holds the models.
bool isLocked(const platform::Error& error);

/// One reset request for one set, waiting at most `timeout` seconds.
ResetOutcome reset(const std::string& set, double timeout);

/// Runs the attempt, and again after each delay while it answers locked.
ResetOutcome retrying(const std::function<ResetOutcome()>& attempt, const std::vector<double>& delays,
                      const std::function<void(double)>& sleep);

/// Removes the sets one by one; the pairs of sets left alone or not deleted. Throws `Failure` for an
/// empty list or a name outside the catalogue.
SetReasons remove(const std::vector<std::string>& sets, double timeout,
                  const std::vector<double>& retryDelays);

/// The removal decision with its steps given: remove only when there are names and the size before is
/// unknown or not 0, then wait with a check that reads the total. Throws what the remove step throws.
ModelRemovalResult
decideRemoval(const std::vector<std::string>& sets, std::optional<std::int64_t> before,
              const std::function<SetReasons(const std::vector<std::string>&)>& remove,
              const std::function<std::optional<std::int64_t>(const std::vector<std::string>&)>& total,
              const std::function<bool(const std::function<bool()>&)>& wait);

/// Which of the named sets a removal sends, and what they hold before it: the part of a model removal
/// both front ends share before they show anything.
struct RemovalPlan {
    /// The asset framework loads and knows the catalogue's asset type. Without it every set counts as
    /// matched and nothing is measured.
    bool available = false;
    std::vector<std::string> matched;
    /// Sets this macOS knows under another asset type, or not at all, with the reason.
    SetReasons skipped;
    /// What the matched sets hold; unknown as soon as one reading is.
    std::optional<std::int64_t> before;
    /// Something is to be removed: a matched set whose size isn't a known 0, or whose folder still
    /// holds files (those files are what the reports show as left over).
    bool needed = false;
};

/// Throws `Failure` for a name outside the catalogue.
RemovalPlan planRemoval(const std::vector<std::string>& sets);

/// Removes the planned sets (each request waiting up to 120 s, again after 5 s and 15 s while macOS
/// holds a set), then `wait`s with a check that holds once their total reads a known 0. Throws
/// `Failure` when the removal can't be asked for at all.
ModelRemovalResult removePlanned(const RemovalPlan& plan,
                                 const std::function<bool(const std::function<bool()>&)>& wait);

} // namespace Models

namespace Settings {

/// A feature's state from what profiles force, what the user set, the installed profile's marker and,
/// for features without a switch, its model sizes.
FeatureState state(const Feature& feature);

/// The state that model sizes alone give.
FeatureState modelState(const std::vector<std::string>& sets, const SizeReader& read = Models::bytes);

} // namespace Settings
} // namespace hushmark
