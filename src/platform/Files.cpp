#include "platform/Files.hpp"

#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hushmark::platform {

namespace {

// The system's text for an error, as the tail of a sentence ("permission denied").
std::string reason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// mkstemp's six characters.
bool temporarySuffix(std::string_view text) {
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

// A writer holds a lock on its temporary file from its creation until it has written and closed it,
// just before the rename, so one left by a writer that died is the only kind unlocked for long; the
// age spares a writer in the moments before it takes its lock and after it lets go.
constexpr time_t staleAfterSeconds = 60;

bool stale(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           info.st_mtim.tv_sec <= ::time(nullptr) - staleAfterSeconds;
}

// Removes the entry when it is still that file and no live writer holds it.
void removeIfUnheld(int folder, const char* name, const struct stat& seen) {
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat info {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 && info.st_dev == seen.st_dev &&
        info.st_ino == seen.st_ino)
        ::unlinkat(folder, name, 0);
    ::close(fd);
}

// A writer's temporary file is `<file>.hushmark-XXXXXX`, a name only this program makes: an export
// lies in a folder the user chose, where their own `<file>.tmp-backup` must stay.
constexpr const char* temporaryMark = ".hushmark-";

// The temporary files that writers of the file killed before their rename left beside it.
void removeStaleTemporaries(const std::filesystem::path& file) {
    const std::string prefix = file.filename().string() + temporaryMark;
    const std::filesystem::path place = file.has_parent_path() ? file.parent_path() : ".";
    const int folder = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    DIR* entries = ::fdopendir(folder);
    if (entries == nullptr) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !temporarySuffix(name.substr(prefix.size()))) continue;
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && stale(info))
            removeIfUnheld(folder, entry->d_name, info);
    }
    ::closedir(entries);
}

} // namespace

FileStamp stampOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

std::optional<std::string> readFile(const std::filesystem::path& file, FinalLink link, std::string* problem) {
    auto refuse = [&](std::string reason) -> std::optional<std::string> {
        if (problem != nullptr) *problem = std::move(reason);
        return std::nullopt;
    };
    // Without O_NONBLOCK, opening a FIFO waits for a writer; the type is checked before any read.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (link == FinalLink::refuse) flags |= O_NOFOLLOW;
    int fd = ::open(file.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP && link == FinalLink::refuse) return refuse("it is a symbolic link");
        // A socket can't be opened at all; say what it is rather than why open() failed.
        struct stat info {};
        if (error == ENXIO && ::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return refuse("it isn't a regular file");
        return refuse(reason(error));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return refuse(reason(errno));
    if (S_ISDIR(info.st_mode)) return refuse("it is a folder");
    if (!S_ISREG(info.st_mode)) return refuse("it isn't a regular file");
    if (info.st_size > readLimit) return refuse("it is larger than 64 MiB");
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return refuse(reason(errno));
    std::string bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return refuse(reason(errno));
        if (count == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (static_cast<std::int64_t>(bytes.size()) + count > readLimit)
            return refuse("it is larger than 64 MiB");
        bytes.append(buffer, static_cast<size_t>(count));
    }
    return bytes;
}

std::string writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode,
                                FileStamp* written) {
    removeStaleTemporaries(file);
    std::string pattern = file.string() + temporaryMark + "XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return std::strerror(errno);
    // Held until the file is closed, so another writer never takes it for one a crash left.
    ::flock(fd, LOCK_EX | LOCK_NB);
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return std::string(std::strerror(error));
    };
    for (size_t done = 0; done < bytes.size();) {
        ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail(errno);
        done += static_cast<size_t>(count);
    }
    if (::fchmod(fd, mode) != 0) return fail(errno);
    // The rename keeps the file's number and modification time.
    struct stat info {};
    if (written != nullptr && ::fstat(fd, &info) != 0) return fail(errno);
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(pattern.c_str());
        return std::strerror(error);
    }
    if (::rename(pattern.c_str(), file.c_str()) != 0) {
        int error = errno;
        ::unlink(pattern.c_str());
        return std::strerror(error);
    }
    if (written != nullptr) *written = stampOf(info);
    return {};
}

std::optional<FileAttributes> attributes(const std::filesystem::path& item, std::error_code& error) {
    struct stat info {};
    if (::lstat(item.c_str(), &info) != 0) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    error.clear();
    FileAttributes result;
    if (info.st_ino != 0) result.fileNumber = static_cast<std::uint64_t>(info.st_ino);
    return result;
}

namespace {

std::mutex& flagsLock() {
    static std::mutex lock;
    return lock;
}

namespace fs = std::filesystem;

bool taken(const fs::path& place) {
    struct stat info {};
    return ::lstat(place.c_str(), &info) == 0;
}

// The owner macsim recorded for the item or the nearest folder above it.
std::optional<uid_t> recordedOwner(const fs::path& item) {
    const auto found = macPathOf(item);
    if (!found) return std::nullopt;
    const std::string& macPath = *found;
    const auto records = Plist::read(path(ownersRecord));
    if (!records || records->dictionary() == nullptr) return std::nullopt;
    std::optional<uid_t> owner;
    size_t nearest = 0;
    for (const auto& [recorded, value] : *records->dictionary()) {
        const bool covers = macPath == recorded || macPath.starts_with(recorded + "/");
        if (covers && value.integer() != nullptr && recorded.size() >= nearest) {
            owner = static_cast<uid_t>(*value.integer());
            nearest = recorded.size();
        }
    }
    return owner;
}

} // namespace

std::optional<bool> hiddenFlag(const std::filesystem::path& item) {
    const auto macPath = macPathOf(item);
    if (!macPath || ::access(item.c_str(), F_OK) != 0) return std::nullopt;
    std::lock_guard guard(flagsLock());
    auto flags = Plist::read(path("/.macsim/hidden.plist"));
    const Plist* flag = flags ? flags->find(*macPath) : nullptr;
    return flag && flag->boolean() ? std::optional(*flag->boolean()) : std::nullopt;
}

bool setHiddenFlag(const std::filesystem::path& item, bool hidden) {
    const auto macPath = macPathOf(item);
    if (!macPath || ::access(item.c_str(), F_OK) != 0) return false;
    std::lock_guard guard(flagsLock());
    const auto file = path("/.macsim/hidden.plist");
    auto flags = Plist::read(file, FinalLink::refuse);
    Plist::Dictionary values = flags && flags->dictionary() ? *flags->dictionary() : Plist::Dictionary{};
    values[*macPath] = hidden;
    auto bytes = Plist(values).serialize(Plist::Format::binary);
    return bytes && writeFileAtomically(file, *bytes).empty();
}

std::optional<uid_t> owner(const fs::path& item) {
    if (auto recorded = recordedOwner(item)) return recorded;
    struct stat info {};
    if (::lstat(item.c_str(), &info) != 0) return std::nullopt;
    return info.st_uid;
}

std::string freeName(const std::string& name, const fs::path& folder) {
    if (!taken(folder / name)) return name;
    const fs::path plain(name);
    const std::string base = plain.stem().string();
    const std::string extension = plain.extension().string();
    for (int n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n) + extension;
        if (!taken(folder / candidate)) return candidate;
    }
}

std::optional<fs::path> moveToTrash(const fs::path& item, std::error_code& error) {
    const fs::path source = item.lexically_normal();
    if (!taken(source)) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    if (auto recorded = recordedOwner(source); recorded && *recorded != uid()) {
        error = std::make_error_code(std::errc::permission_denied);
        return std::nullopt;
    }
    const fs::path trash = home() / ".Trash";
    ::mkdir(trash.c_str(), 0700);
    const std::string name =
        source.has_filename() ? source.filename().string() : source.parent_path().filename().string();
    // Another item can take the free name between the look and the move: then the next one is tried.
    int failure = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path destination = trash / freeName(name, trash);
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
            error.clear();
            return destination;
        }
        failure = errno;
        if (failure == EEXIST) continue;
        // A file system without that flag.
        if ((failure == EINVAL || failure == ENOSYS) && !taken(destination)) {
            if (::rename(source.c_str(), destination.c_str()) == 0) {
                error.clear();
                return destination;
            }
            failure = errno;
        }
        break;
    }
    error = std::error_code(failure, std::generic_category());
    return std::nullopt;
}

namespace {
// A folder may be held that can be looked into but not listed.
#ifdef O_PATH
constexpr int holdOnly = O_PATH;
#else
constexpr int holdOnly = O_RDONLY;
#endif
} // namespace

HeldFolder::HeldFolder(const std::filesystem::path& folder)
    : fd_(::open(folder.c_str(), holdOnly | O_DIRECTORY | O_CLOEXEC)) {}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool HeldFolder::holds(const std::string& name) const {
    if (fd_ < 0) return true;
    struct stat info {};
    return ::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ||
           (errno != ENOENT && errno != ENOTDIR);
}

} // namespace hushmark::platform
