// An executor for tests of the application model and its views: background jobs run on a thread of
// their own when the test says so; main-thread jobs queue up until the test drains them, as a
// window's event loop would run them.
#pragma once

#include "app/model/AppModel.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace testing_support {

class DrivenExecutor : public hushmark::Executor {
public:
    void background(std::function<void()> work) override { jobs.push_back(std::move(work)); }
    void main(std::function<void()> work) override {
        std::lock_guard guard(lock);
        posted.push_back(std::move(work));
    }
    void mainAfter(double, std::function<void()> work) override { main(std::move(work)); }

    /// Runs every background job, each on its own thread, while this (main) thread runs what they post.
    void drain() {
        while (!jobs.empty()) {
            auto work = std::move(jobs.front());
            jobs.pop_front();
            std::atomic<bool> done{false};
            std::thread thread([&] {
                work();
                done = true;
            });
            while (!done) {
                runPosted();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            thread.join();
            runPosted();
        }
        runPosted();
    }
    void runPosted() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard guard(lock);
                if (posted.empty()) return;
                work = std::move(posted.front());
                posted.pop_front();
            }
            work();
        }
    }
    std::deque<std::function<void()>> jobs;
    std::mutex lock;
    std::deque<std::function<void()>> posted;
};

} // namespace testing_support
