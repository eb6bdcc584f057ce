// Measuring places on disk. Threads share the folders still to be read; each folder is read
// through its own descriptor and its entries are looked at relative to it, so no path is rebuilt per
// entry, and no link below a measured place is ever followed (each folder opens with O_NOFOLLOW).
#include "core/Storage.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace hushmark::Storage {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A millisecond or two of looking at entries alone: about what starting the helpers costs. A walk
// that waits for the disk gets there by time before it does by entries.
constexpr std::size_t entriesBeforeHelpers = 2000;
constexpr std::chrono::milliseconds timeBeforeHelpers{2};

std::int64_t allocated(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls `visit(name, type)` for every entry of the open folder but "." and "..", in the order the
// file system lists them; a read error ends the listing there.
template <typename Visit>
void forEachEntry(int fd, Visit&& visit) {
#ifdef __linux__
    alignas(struct dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t read = ::getdents64(fd, buffer, sizeof buffer);
        if (read <= 0) return;
        for (ssize_t at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (!isDotOrDotDot(entry->d_name)) visit(entry->d_name, entry->d_type);
        }
    }
#else
    const int own = ::dup(fd);
    if (own < 0) return;
    DIR* folder = ::fdopendir(own);
    if (folder == nullptr) {
        ::close(own);
        return;
    }
    while (const dirent* entry = ::readdir(folder))
        if (!isDotOrDotDot(entry->d_name)) visit(entry->d_name, entry->d_type);
    ::closedir(folder);
#endif
}

// An open folder, shared by the folders below it that wait to be read; closed with the last of them.
class Folder {
public:
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() { ::close(fd_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A folder to read: `name` in `parent`, or the path `name` for a measured place itself.
struct Pending {
    std::shared_ptr<Folder> parent;
    std::string name;
    std::size_t place = 0;
};

// The threads of one measurement. The calling thread works alone until it has seen enough entries
// that helpers pay for their start (a small Mac's places never get there), or the disk has kept it
// waiting; then helpers start while more folders wait than idle threads could take.
class Walk {
public:
    explicit Walk(std::size_t places) : totals_(places, 0) {}

    void add(Pending folder) { waiting_.push_back(std::move(folder)); }

    // The bytes below each place.
    std::vector<std::int64_t> run() {
        if (waiting_.empty()) return totals_;
        started_ = std::chrono::steady_clock::now();
        work();
        for (auto& helper : helpers_) helper.join();
        return totals_;
    }

private:
    // A thread mostly waits for the disk when nothing is cached: several per core keep it busy. Each
    // keeps the folders above the one it reads open, so the descriptors a process may have bound
    // them too (256 by default on a Mac): a folder that can't be opened would be passed over.
    static std::size_t threadLimit() {
        static const std::size_t limit = [] {
            const unsigned cores = std::thread::hardware_concurrency();
            std::size_t threads = std::clamp<std::size_t>(std::size_t{4} * cores, 1, 64);
            struct rlimit files {};
            if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
                threads = std::clamp<std::size_t>(static_cast<std::size_t>(files.rlim_cur) / 32, 1, threads);
            return threads;
        }();
        return limit;
    }

    bool helpersPay() const {
        return seen_ >= entriesBeforeHelpers ||
               std::chrono::steady_clock::now() - started_ >= timeBeforeHelpers;
    }

    void work() {
        std::vector<std::int64_t> totals(totals_.size(), 0);
        std::vector<Pending> found;
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            changed_.wait(lock, [this] { return !waiting_.empty() || finished_; });
            --idle_;
            if (waiting_.empty()) break;
            Pending next = std::move(waiting_.back());
            waiting_.pop_back();
            ++reading_;
            lock.unlock();
            const std::size_t entries = read(next, totals, found);
            next = {};
            lock.lock();
            --reading_;
            seen_ += entries;
            const std::size_t more = found.size();
            for (auto& folder : found) waiting_.push_back(std::move(folder));
            found.clear();
            if (waiting_.empty() && reading_ == 0) {
                finished_ = true;
                changed_.notify_all();
            } else if (more > 0) {
                if (waiting_.size() > idle_ && helpers_.size() + 1 < threadLimit() && helpersPay())
                    startHelper();
                if (more == 1)
                    changed_.notify_one();
                else
                    changed_.notify_all();
            }
        }
        for (std::size_t place = 0; place < totals.size(); ++place) totals_[place] += totals[place];
    }

    // Called with the lock held; without another thread the walk simply goes on with fewer.
    void startHelper() {
        try {
            helpers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }

    // Adds the folder's own entries to its place and queues the folders in it; returns how many
    // entries it looked at.
    static std::size_t read(const Pending& folder, std::vector<std::int64_t>& totals,
                            std::vector<Pending>& found) {
        const int fd = folder.parent ? ::openat(folder.parent->fd(), folder.name.c_str(), folderFlags)
                                     : ::open(folder.name.c_str(), folderFlags);
        if (fd < 0) return 0; // can't be listed: passed over
        auto open = std::make_shared<Folder>(fd);
        std::int64_t& total = totals[folder.place];
        std::size_t entries = 0;
        forEachEntry(fd, [&](const char* name, unsigned char type) {
            ++entries;
            if (type == DT_DIR) {
                found.push_back({open, name, folder.place});
                return;
            }
            if (type == DT_LNK) return;
            struct stat info {};
            if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return; // counts 0
            if (S_ISDIR(info.st_mode))
                found.push_back({open, name, folder.place});
            else if (!S_ISLNK(info.st_mode))
                total += allocated(info);
        });
        return entries;
    }

    std::vector<std::int64_t> totals_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pending> waiting_;
    std::vector<std::thread> helpers_;
    std::size_t idle_ = 0;
    std::size_t reading_ = 0;
    std::size_t seen_ = 0;
    bool finished_ = false;
    std::chrono::steady_clock::time_point started_;
};

} // namespace

std::vector<std::int64_t> sizes(const std::vector<std::string>& paths) {
    std::vector<std::int64_t> measured(paths.size(), 0);
    Walk walk(paths.size());
    for (std::size_t place = 0; place < paths.size(); ++place) {
        struct stat info {};
        if (::lstat(paths[place].c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
        if (S_ISDIR(info.st_mode))
            walk.add({nullptr, paths[place], place});
        else
            measured[place] = allocated(info);
    }
    const auto below = walk.run();
    for (std::size_t place = 0; place < paths.size(); ++place) measured[place] += below[place];
    return measured;
}

std::int64_t size(const std::string& path) {
    return sizes({path}).front();
}

std::vector<std::string> children(const std::string& folder) {
    const int fd = ::open(folder.c_str(), folderFlags);
    if (fd < 0) return {};
    std::vector<std::string> entries;
    forEachEntry(fd, [&](const char* name, unsigned char) {
        if (std::strcmp(name, ".DS_Store") != 0) entries.push_back(folder + "/" + name);
    });
    ::close(fd);
    return entries;
}

} // namespace hushmark::Storage
