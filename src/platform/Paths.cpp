/*
 * Translates between macOS paths and disk paths around one root folder, and finds the user's name,
 * home, temporary folder and the program's own bundle. The root comes from the environment at
 * first use and can be replaced later; it is shared by the whole process under a mutex, and each
 * change is mirrored in the environment variable.
 */
#include "platform/Paths.hpp"

#include "platform/Files.hpp"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hushmark::platform {

namespace {

// Where macOS paths land when there is no Mac: nothing can be created below a character device,
// so no write can reach the host's /Users, /Library or /usr/local.
constexpr const char* nowhere = "/dev/null";

std::optional<fs::path> readMacRoot() {
    const char* value = std::getenv("HUSHMARK_MAC_ROOT");
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::error_code error;
    // Links are resolved in the part of the path that exists, so the root itself may still be
    // missing.
    fs::path root = fs::weakly_canonical(fs::absolute(value, error), error);
    if (error) root = fs::absolute(value).lexically_normal();
    // Trailing slashes go because shownIn expects a slash right after the root's text; "/" alone
    // stays.
    std::string text = root.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    ::setenv("HUSHMARK_MAC_ROOT", text.c_str(), 1);
    return fs::path(text);
}

std::mutex& rootLock() {
    static std::mutex lock;
    return lock;
}

// Hands out a reference to the shared root, so callers hold rootLock() for as long as they use it.
std::optional<fs::path>& currentRoot() {
    static std::optional<fs::path> root = readMacRoot();
    return root;
}

} // namespace

std::optional<fs::path> macRoot() {
    // The copy is made under the lock, so a later useMac doesn't change the root a caller already
    // has.
    std::lock_guard lock(rootLock());
    return currentRoot();
}

void useMac(const std::optional<fs::path>& root) {
    std::lock_guard lock(rootLock());
    currentRoot() = root;
    if (root)
        ::setenv("HUSHMARK_MAC_ROOT", root->c_str(), 1);
    else
        ::unsetenv("HUSHMARK_MAC_ROOT");
}

fs::path path(const std::optional<fs::path>& root, std::string_view macPath) {
    // Normalising an absolute path drops every ".." that would climb above "/".
    fs::path relative = fs::path("/").concat(macPath).lexically_normal().relative_path();
    fs::path base = root ? *root : fs::path(nowhere);
    // Joining an absolute path would discard the base, hence the relative form. With root "/mac",
    // "/Users/../../etc" gives "/mac/etc", and "/" gives "/mac" without a trailing slash.
    return relative.empty() ? base : base / relative;
}

fs::path path(std::string_view macPath) {
    return path(macRoot(), macPath);
}

std::optional<std::string> macPathOf(const fs::path& diskPath) {
    const auto root = macRoot();
    if (!root) return std::nullopt;
    const fs::path relative = diskPath.lexically_normal().lexically_relative(*root);
    // The comparison is by text alone. With root "/mac", "/mac/Users/a" gives "/Users/a", while
    // "/macs/a" becomes "../macs/a" and is refused.
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    return relative == "." ? "/" : "/" + relative.string();
}

std::string shown(const fs::path& diskPath) {
    return macPathOf(diskPath).value_or(diskPath.string());
}

// With root "/mac", "open /mac/Users/a" becomes "open /Users/a", "in /mac" becomes "in /", and
// "/mac2" stays.
std::string shownIn(std::string_view text) {
    const auto root = macRoot();
    if (!root || *root == "/") return std::string(text);
    const std::string prefix = root->string();
    std::string result;
    size_t from = 0;
    for (size_t at; (at = text.find(prefix, from)) != std::string_view::npos;) {
        const size_t end = at + prefix.size();
        result.append(text.substr(from, at - from));
        // The Mac's folder, or a path below it; a longer name that only begins the same stays as it is.
        if (end == text.size())
            result += '/';
        else if (text[end] != '/')
            result.append(prefix);
        // The slash after the root isn't skipped: it starts the next piece copied and so becomes
        // the Mac path's leading slash.
        from = end;
    }
    result.append(text.substr(from));
    return result;
}

std::string loginName() {
    // The user database is slow to ask and the answer can't change while the program runs.
    static const std::string name = [] {
        // The entry lies in storage the C library reuses, so the name is copied out at once.
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr)
            return std::string(entry->pw_name);
        for (const char* variable : {"USER", "LOGNAME"})
            if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
                return std::string(value);
        return std::to_string(::getuid());
    }();
    return name;
}

uid_t uid() {
    return ::getuid();
}

fs::path home(const std::optional<fs::path>& root) {
    return uid() == 0 ? path(root, "/var/root") : path(root, "/Users/" + loginName());
}

fs::path home() {
    return home(macRoot());
}

std::optional<fs::path> temporaryFolder() {
    return temporaryFolder(std::getenv("TMPDIR"), "/tmp");
}

std::optional<fs::path> temporaryFolder(const char* tmpdir, const fs::path& systemTemporary) {
    // A folder named by the caller is taken as it is; the checks below concern only the one made
    // here.
    if (tmpdir != nullptr && *tmpdir != '\0') return fs::path(tmpdir);
    const fs::path folder = systemTemporary / ("hushmark-" + std::to_string(uid()));
    ::mkdir(folder.c_str(), 0700);
    // The folder may be left from an earlier run or made by another user, so its state decides,
    // not mkdir's result. lstat keeps a link from passing as a folder, and the mode must be
    // exactly 0700, special bits included.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700)
        return std::nullopt;
    return folder;
}

fs::path executablePath() {
    static const fs::path self = [] {
        std::vector<char> buffer(4096);
        // readlink writes no terminating null, so the text is cut by the returned length.
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        if (length > 0) return fs::path(std::string(buffer.data(), static_cast<size_t>(length)));
        // No executable to name: the first command-line argument, as the process received it.
        const std::string arguments = readFile("/proc/self/cmdline").value_or("");
        // Arguments in this file are separated by null bytes; an unreadable file gives an empty
        // path.
        return fs::path(arguments.substr(0, arguments.find('\0')));
    }();
    return self;
}

// Judged by names alone: "/A/B.app/Contents/MacOS/b" gives "/A/B.app".
std::optional<fs::path> bundleOf(const fs::path& executable) {
    const fs::path macos = executable.parent_path();
    const fs::path contents = macos.parent_path();
    const fs::path bundle = contents.parent_path();
    if (macos.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app")
        return bundle;
    return std::nullopt;
}

// Outside a bundle, the folder holding the executable takes its place.
fs::path mainBundle() {
    const fs::path executable = executablePath();
    return bundleOf(executable).value_or(executable.parent_path());
}

} // namespace hushmark::platform
