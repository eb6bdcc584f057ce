#include "core/SharedLock.hpp"

#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace hushmark {

namespace {

thread_local std::function<void()> waitNotice;

void tellWaiting() {
    if (waitNotice)
        waitNotice();
    else
        std::cerr << "Waiting for another Hushmark to finish\xe2\x80\xa6\n" << std::flush;
}

enum class Locking { locked, failed, cancelled };

// Takes the file lock, telling the thread once when another process holds it for more than a second.
// A wait that can be given up polls, so it is asked between tries.
Locking lockFile(int file, const SharedLock::Cancel& cancelled) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    bool told = false;
    for (;;) {
        if (::flock(file, LOCK_EX | (told && !cancelled ? 0 : LOCK_NB)) == 0) return Locking::locked;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Locking::failed;
        if (cancelled && cancelled()) return Locking::cancelled;
        if (!told && steady_clock::now() - start >= seconds(1)) {
            tellWaiting();
            told = true;
        } else {
            std::this_thread::sleep_for(milliseconds(20));
        }
    }
}

// Another job of this process holds the lock: waits for it, asking between tries when it can give up.
bool lockMutex(std::recursive_timed_mutex& mutex, const SharedLock::Cancel& cancelled) {
    if (!cancelled) {
        mutex.lock();
        return true;
    }
    while (!mutex.try_lock_for(std::chrono::milliseconds(20)))
        if (cancelled()) return false;
    return true;
}

std::string reason(int error) {
    return platform::lowercased(std::generic_category().message(error));
}

} // namespace

SharedLock::Place::Place(std::function<std::filesystem::path()> file, std::string refusing)
    : file_(std::move(file)), refusing_(std::move(refusing)) {}

std::optional<std::string> SharedLock::Place::refusal() const {
    if (!heldHere() || refused_.empty()) return std::nullopt;
    return platform::shown(path_) + " can't be locked (" + refused_ + "), so Hushmark " + refusing_ +
           " until it is moved or fixed.";
}

SharedLock::SharedLock(Place& place, bool makeFolder, const Cancel& cancelled) : place_(place) {
    if (!lockMutex(place.mutex_, cancelled)) {
        held_ = false;
        return;
    }
    if (++place.depth_ > 1) return;
    place.owner_ = std::this_thread::get_id();
    place.path_ = place.file_();
    const auto& file = place.path_;
    std::error_code ignored;
    if (makeFolder) std::filesystem::create_directories(file.parent_path(), ignored);
    // Read access is enough for flock, and lets a lock file that lost its write permission serve. A FIFO
    // planted there must not hold the open up, nor a link make the file somewhere else.
    place.descriptor_ = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    place.refused_.clear();
    if (place.descriptor_ < 0) {
        const int error = errno;
        struct stat info {};
        // Nothing there: the folder can't take a file, and nothing else can lock one there either.
        if (::lstat(file.c_str(), &info) == 0)
            place.refused_ = S_ISLNK(info.st_mode) ? "it is a link" : reason(error);
        return;
    }
    const Locking locking = lockFile(place.descriptor_, cancelled);
    if (locking == Locking::locked) return;
    const int error = errno;
    ::close(place.descriptor_);
    place.descriptor_ = -1;
    if (locking == Locking::cancelled) {
        held_ = false;
        release();
        return;
    }
    place.refused_ = reason(error);
}

SharedLock::~SharedLock() {
    if (held_) release();
}

void SharedLock::release() {
    if (--place_.depth_ == 0) {
        if (place_.descriptor_ >= 0) ::close(place_.descriptor_);
        place_.descriptor_ = -1;
        place_.refused_.clear();
        place_.owner_ = std::thread::id();
    }
    place_.mutex_.unlock();
}

SharedLock::WaitNotice::WaitNotice(std::function<void()> notice) : previous_(std::move(waitNotice)) {
    waitNotice = std::move(notice);
}

SharedLock::WaitNotice::~WaitNotice() {
    waitNotice = std::move(previous_);
}

} // namespace hushmark
