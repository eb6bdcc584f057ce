// A process-wide value that tests and the self-test replace while other jobs may read it: reading
// while it is replaced is no race.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace hushmark {

template <typename T>
class Guarded {
public:
    /// The value set, or nothing when none is (the caller's default applies).
    std::optional<T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(std::optional<T> value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    std::optional<T> value_;
};

} // namespace hushmark
