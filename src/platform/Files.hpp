// Whole-file reads, atomic writes and file attributes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>

namespace hushmark::platform {

/// The most a read takes in. No file the program reads comes near it; a larger one would only cost memory.
inline constexpr std::int64_t readLimit = std::int64_t{64} * 1024 * 1024;

/// Whether a read goes through a symbolic link at the file's own name.
enum class FinalLink { follow, refuse };

/// The bytes of a regular file of at most `readLimit` bytes; nothing otherwise, with the reason in
/// `problem` when one is given ("it is larger than 64 MiB", "it isn't a regular file", ...). A FIFO, a
/// device, a socket or a folder is refused at once: nothing is read from it and nothing waits. Files
/// the caller writes back are read with `FinalLink::refuse`, so a link planted at that name is refused,
/// not read as the file.
std::optional<std::string> readFile(const std::filesystem::path& file, FinalLink link = FinalLink::follow,
                                    std::string* problem = nullptr);

/// What tells one version of a file from another: any write gives a new stamp.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t seconds = 0;
    long nanoseconds = 0; // of the modification time
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file stat() or fstat() described.
FileStamp stampOf(const struct stat& info);

/// Writes `bytes` to a fresh temporary name beside `file`, then renames it over `file`, so readers see
/// the old or the new file, never half of one, and a link planted at `file` is replaced, not followed.
/// First removes the temporary files of `file` that writers killed before their rename left: those of
/// this name's pattern that no live writer holds and that stood untouched for a minute. Returns an
/// empty text on success, else the reason; on success `written`, when given, is the new file's stamp.
std::string writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode = 0644,
                                FileStamp* written = nullptr);

/// What the file system says of an item itself (a link is not followed).
struct FileAttributes {
    /// The file number (inode); nothing when the file system reports none.
    std::optional<std::uint64_t> fileNumber;
};

/// The item's attributes; nothing, with `error` set, when they can't be read.
std::optional<FileAttributes> attributes(const std::filesystem::path& item, std::error_code& error);

/// The item's hidden flag (the Finder's "hidden" attribute); nothing when it can't be read or has no
/// value. On the simulated Mac the flags live in ".macsim/hidden.plist", by macOS path.
std::optional<bool> hiddenFlag(const std::filesystem::path& item);

/// Sets the item's hidden flag; whether that worked.
bool setHiddenFlag(const std::filesystem::path& item, bool hidden);

/// Where macsim records the items another user owns: macOS path -> user id, for the item and all below it.
inline const std::string ownersRecord = "/.macsim/owners.plist";

/// The user id owning the item itself (a link is not followed); nothing when it can't be read. On the
/// simulated Mac the records of items another user owns come first.
std::optional<uid_t> owner(const std::filesystem::path& item);

/// `name` when nothing exists under it in `folder`, else the first of "base 2.ext", "base 3.ext", ...
/// that is free. Only what the file system shows counts as taken.
std::string freeName(const std::string& name, const std::filesystem::path& folder);

/// Moves the item into the user's Trash under a name free there, as the file manager does; the new
/// disk path, or nothing with `error` set. Items another user owns are refused, as on the Mac.
std::optional<std::filesystem::path> moveToTrash(const std::filesystem::path& item, std::error_code& error);

/// A folder held as it was when it was looked at: what it holds can be asked after another program
/// renamed it or put a link in its place, which a path would follow elsewhere.
class HeldFolder {
public:
    /// The real folder the path leads to now (links on the way followed); nothing held when there is none.
    explicit HeldFolder(const std::filesystem::path& folder);
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&&) = delete;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

    bool held() const { return fd_ >= 0; }
    /// Whether an entry of that name is still in it, a link counting as itself: true while that can't be
    /// told, so what may still be there is never taken for gone.
    bool holds(const std::string& name) const;

private:
    int fd_ = -1;
};

} // namespace hushmark::platform
