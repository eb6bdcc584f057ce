/*
 * Each public call first requires a simulated Mac root and returns false, or an empty list,
 * without one. An accepted opening is written to the log before anything else happens, and only
 * profile files and System Settings addresses then start a program. That program's exit status
 * becomes the answer, which lets a caller try a second address. The fixed Mac paths here go
 * through path() to become disk paths, while paths handed in by callers are used as they are.
 */
#include "platform/Workspace.hpp"

#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace hushmark::platform::workspace {

namespace {

// Where applications are installed; the Mac's application database knows no others here.
const char* const applicationFolders[] = {"/Applications", "/Applications/Utilities", "/System/Applications",
                                          "/System/Applications/Utilities", "/System/Library/CoreServices"};

const char* const systemSettings = "/System/Applications/System Settings.app/Contents/MacOS/System Settings";

// The newline is joined to the text first, so that the entry goes out in one write to a descriptor
// opened for appending. Logging is best effort: O_CREAT makes the file but not its folder, and
// when the open fails the entry is dropped while the caller carries on.
void record(const std::string& line) {
    const std::string text = line + "\n";
    int fd = ::open(path("/.macsim/opened.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// Hands the item to System Settings and lets it act before returning.
bool handToSystemSettings(const std::string& item) {
    // The argument list below borrows the character buffers of this path and of the item, so both
    // must stay alive until the spawn call returns.
    const fs::path program = path(systemSettings);
    if (::access(program.c_str(), X_OK) != 0) return false;
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(item.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    int status = 0;
    // A signal arriving in this process can interrupt the wait with EINTR; waiting again keeps the
    // child's real exit status from being missed.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// The file must exist before it is logged. For a profile the result is that of System Settings;
// for other files, existing is enough. The extension comparison is case-sensitive.
bool open(const fs::path& file) {
    if (!macRoot() || ::access(file.c_str(), F_OK) != 0) return false;
    record("file " + file.string());
    if (file.extension() == ".mobileconfig") return handToSystemSettings(file.string());
    return true;
}

bool reveal(const fs::path& file) {
    if (!macRoot() || ::access(file.c_str(), F_OK) != 0) return false;
    record("reveal " + file.string());
    return true;
}

bool openAddress(const std::string& address) {
    if (!macRoot() || address.find(':') == std::string::npos) return false;
    record("address " + address);
    if (address.starts_with("x-apple.systempreferences:")) return handToSystemSettings(address);
    return true;
}

void openProfileSettings() {
    // Each attempt is logged before its outcome is known, so a failed first address followed by
    // the second leaves two lines in the log.
    if (openAddress("x-apple.systempreferences:com.apple.Profiles-Settings.extension")) return;
    openAddress("x-apple.systempreferences:com.apple.preferences.configurationprofiles");
}

void openFullDiskAccessSettings() {
    openAddress("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
}

// The home Applications folder is searched first, then the fixed folders in their listed order.
// Only direct children are looked at, which is why the Utilities folders are listed separately.
// Copies of one application in several folders are all returned.
std::vector<fs::path> applications(const std::string& bundleID) {
    std::vector<fs::path> found;
    if (!macRoot()) return found;
    std::vector<fs::path> folders{home() / "Applications"};
    for (const char* folder : applicationFolders) folders.push_back(path(folder));
    for (const auto& folder : folders) {
        std::error_code error;
        // A folder that is missing or can't be read sets the error code instead of throwing, which
        // ends this loop only; the next folder starts with a fresh code.
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->path().extension() != ".app") continue;
            const auto info = Plist::read(entry->path() / "Contents" / "Info.plist");
            const Plist* identifier = info ? info->find("CFBundleIdentifier") : nullptr;
            // A bundle with an unreadable property list, no identifier or an identifier that isn't
            // text is passed over.
            if (identifier != nullptr && identifier->text() != nullptr && *identifier->text() == bundleID)
                found.push_back(entry->path());
        }
    }
    return found;
}

} // namespace hushmark::platform::workspace
