// A process-wide function that tests and the self-test swap for a fake.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace hushmark {

template <typename Signature>
class Replaceable;

/// Replacing the function while another thread calls it is no race: a call keeps the function it
/// started with, and the next call sees the new one.
template <typename R, typename... Args>
class Replaceable<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    explicit Replaceable(Function initial)
        : function_(std::make_shared<const Function>(std::move(initial))) {}

    R operator()(Args... args) const { return (*current())(std::forward<Args>(args)...); }

    /// Puts `function` in place and hands back the one it replaces, so it can be put back.
    Function replace(Function function) {
        auto next = std::make_shared<const Function>(std::move(function));
        {
            std::lock_guard lock(lock_);
            function_.swap(next);
        }
        return *next;
    }

private:
    std::shared_ptr<const Function> current() const {
        std::lock_guard lock(lock_);
        return function_;
    }

    mutable std::mutex lock_;
    std::shared_ptr<const Function> function_;
};

} // namespace hushmark
