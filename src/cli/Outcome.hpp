// How a command ended. Commands return it rather than end the process, so whatever a command holds
// (the journal's lock, the profile's) is let go before the dispatch turns it into the exit.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace hushmark {

class Outcome {
public:
    /// Every step finished (status 0), or not every one (status 1).
    Outcome(bool finished) : finished_(finished) {}

    /// A fatal error: the dispatch shows "error: " and the message, and the status is 1.
    static Outcome fatal(std::string message) {
        Outcome outcome(false);
        outcome.error_ = std::move(message);
        return outcome;
    }

    bool finished() const { return finished_; }
    /// The message of a fatal error.
    const std::optional<std::string>& error() const { return error_; }

private:
    bool finished_;
    std::optional<std::string> error_;
};

} // namespace hushmark
