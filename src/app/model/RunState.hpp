// What the run sheet shows of a run: a step at work, the wait for the user in System Settings, or
// the run's end with its problems.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hushmark {

namespace run {
struct Working {
    std::string text; ///< "Changing settings", "Deleting Apple Intelligence models" or "Undoing changes"
    bool operator==(const Working&) const = default;
};
struct ApproveProfile {
    bool remove = false; ///< waiting for the installed profile's removal rather than a new one's approval
    bool operator==(const ApproveProfile&) const = default;
};
struct Finished {
    std::vector<std::string> problems;
    std::optional<std::int64_t> freed; ///< nothing when no model removal ran or it can't tell
    bool operator==(const Finished&) const = default;
};
/// The working text while a run waits for another Hushmark; the run sheet offers Cancel then.
inline constexpr std::string_view waitingForAnother = "Waiting for another Hushmark to finish\xe2\x80\xa6";
} // namespace run

using RunState = std::variant<run::Working, run::ApproveProfile, run::Finished>;

} // namespace hushmark
