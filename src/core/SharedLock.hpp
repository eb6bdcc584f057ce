// A lock that every Hushmark of the user shares: a process-wide mutex for the jobs of one process plus
// an advisory lock on a file, for other processes. The journal and the installed profile each have one.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace hushmark {

class SharedLock {
public:
    /// One lock file and its holder. A thread may take the lock again while it holds it; only the
    /// outermost hold takes the file lock, so a thread never waits for itself.
    class Place {
    public:
        /// `file` names the lock file at the moment of each outermost hold; `refusing` says what
        /// Hushmark does while a file there can't be locked ("changes nothing").
        Place(std::function<std::filesystem::path()> file, std::string refusing);
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        /// Whether the calling thread holds this lock.
        bool heldHere() const { return owner_.load() == std::this_thread::get_id(); }
        /// The line that refuses the calling thread's work while it holds this lock and a file at the
        /// lock's name (a planted link, a file that can't be opened) couldn't be locked: another
        /// Hushmark could work meanwhile. Nothing otherwise.
        std::optional<std::string> refusal() const;

    private:
        friend class SharedLock;

        std::function<std::filesystem::path()> file_;
        std::string refusing_;
        std::recursive_timed_mutex mutex_;
        // The rest is touched only by the holder.
        int descriptor_ = -1;
        int depth_ = 0;
        std::filesystem::path path_; ///< the lock file of the outermost hold
        /// Why its file lock couldn't be taken although a file is there; empty when it was taken, or
        /// when no file could be made.
        std::string refused_;
        std::atomic<std::thread::id> owner_{};
    };

    /// Asked while a thread waits for the lock: true gives the wait up.
    using Cancel = std::function<bool()>;

    /// Waits for the lock on the place's file (made when missing; its folder too when `makeFolder`).
    /// Where the file can't be made, work goes on unlocked; where one is there but can't be locked,
    /// `refusal()` refuses the holder's work. A wait that `cancelled` gives up holds nothing.
    SharedLock(Place& place, bool makeFolder, const Cancel& cancelled = {});
    ~SharedLock();
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

    /// False only after the wait was given up: the caller must then change nothing.
    bool held() const { return held_; }
    /// The line that refuses the holder's work while the file lock couldn't be taken.
    std::optional<std::string> refusal() const { return place_.refusal(); }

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
