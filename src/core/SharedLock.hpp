// A lock that every Hushmark of the user shares: a process-wide mutex for the jobs of one process plus
// an advisory lock on a file, for other processes. The journal and the installed profile each have one.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace hushmark {

class SharedLock {
public:
    /// One lock file and its holder. A thread may take the lock again while it holds it; only the
    /// outermost hold takes the file lock, so a thread never waits for itself.
    struct Place {
        std::recursive_timed_mutex mutex;
        int file = -1;
        int depth = 0; // touched only by the holder
        /// Why the file lock of the outermost hold couldn't be taken although a file is there (a link
        /// planted at its name, a file that can't be opened); empty when it was taken, or when no file
        /// could be made. Touched only by the holder.
        std::string refused;
        std::atomic<std::thread::id> owner{};
        /// Whether the calling thread holds this lock.
        bool heldHere() const { return owner.load() == std::this_thread::get_id(); }
    };

    /// Asked while a thread waits for the lock: true gives the wait up.
    using Cancel = std::function<bool()>;

    /// Waits for the lock on `file` (made when missing; its folder too when `makeFolder`). Where the
    /// file can't be made, work goes on unlocked; where one is there but can't be locked, `refused`
    /// says why, for the holder to refuse its work. A wait that `cancelled` gives up holds nothing.
    SharedLock(Place& place, const std::filesystem::path& file, bool makeFolder,
               const Cancel& cancelled = {});
    ~SharedLock();
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

    /// False only after the wait was given up: the caller must then change nothing.
    bool held() const { return held_; }

    /// What a thread is told when it has waited more than a second for another process: by default
    /// "Waiting for another Hushmark to finish…" on standard error. The window, which writes nothing to
    /// the terminal, shows it in its run sheet instead. Holds for the thread that makes it, until it goes.
    class WaitNotice {
    public:
        explicit WaitNotice(std::function<void()> notice);
        ~WaitNotice();
        WaitNotice(const WaitNotice&) = delete;
        WaitNotice& operator=(const WaitNotice&) = delete;

    private:
        std::function<void()> previous_;
    };

private:
    void release();

    Place& place_;
    bool held_ = true;
};

} // namespace hushmark
