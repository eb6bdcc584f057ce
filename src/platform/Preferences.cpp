#include "platform/Preferences.hpp"

#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace hushmark::platform::preferences {

namespace {

namespace fs = std::filesystem;

// One parsed preference file, kept until the file changes on disk.
struct CachedFile {
    enum class State { missing, readable, broken } state = State::missing;
    FileStamp stamp;
    Plist::Dictionary values;
    std::string problem;    // why a broken file can't be read
    unsigned long pass = 0; // the pass that last looked at the file on disk
};

// The pass running on this thread, 0 for none; each pass gets a number no other has.
thread_local unsigned long currentPass = 0;
std::atomic<unsigned long> lastPass{0};

// Where the running Mac keeps the current user's preferences, worked out once per Mac.
struct Locations {
    std::optional<fs::path> root;
    std::string userFolder;          // ~/Library/Preferences/
    std::optional<std::string> host; // the host identifier of the per-host copies
    std::string managedUserFolder;   // /Library/Managed Preferences/<user>/
    std::string managedSystemFolder; // /Library/Managed Preferences/
};

class Store {
public:
    std::mutex lock;

    // Everything below is called with the lock held.
    const Locations& locations() {
        auto root = macRoot();
        if (!located_ || locations_.root != root) {
            locations_.root = root;
            locations_.userFolder = (home(root) / "Library" / "Preferences").string() + "/";
            auto text = readFile(path(root, "/.macsim/host-uuid"));
            while (text && !text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
            locations_.host = text && !text->empty() ? text : std::nullopt;
            locations_.managedSystemFolder = path(root, "/Library/Managed Preferences").string() + "/";
            locations_.managedUserFolder = locations_.managedSystemFolder + loginName() + "/";
            located_ = true;
        }
        return locations_;
    }

    std::string userFile(const std::string& application, Host host) {
        const Locations& at = locations();
        if (host == Host::any) return at.userFolder + application + ".plist";
        // Without a host identifier there is no current-host copy; this name never exists.
        return at.userFolder + "ByHost/" + application + "." + at.host.value_or("no-host-uuid") + ".plist";
    }

    std::vector<std::string> forcedFiles(const std::string& application) {
        const Locations& at = locations();
        return {at.managedUserFolder + application + ".plist",
                at.managedSystemFolder + application + ".plist"};
    }

    // The files an application's read searches, in order.
    std::vector<std::string> searchList(const std::string& application) {
        std::vector<std::string> files = forcedFiles(application);
        for (const std::string& domain : {application, anyApplication}) {
            files.push_back(userFile(domain, Host::current));
            files.push_back(userFile(domain, Host::any));
            if (application == anyApplication) break;
        }
        return files;
    }

    // The file as it is on disk now (or when this thread's pass first looked), parsed again only
    // when it changed.
    const CachedFile& refresh(const std::string& file) {
        const CachedFile& cached = files_[file];
        if (currentPass != 0 && cached.pass == currentPass) return cached;
        return current(file);
    }

    // The file as it is on disk now, pass or not: what a write starts from.
    const CachedFile& current(const std::string& file) {
        CachedFile& cached = files_[file];
        lookAt(file, cached);
        cached.pass = currentPass;
        return cached;
    }

    // The file as last synchronised; read for the first time when it never was.
    const CachedFile& cached(const std::string& file) {
        auto found = files_.find(file);
        return found != files_.end() ? found->second : refresh(file);
    }

    std::optional<Plist> valueIn(const std::string& file, const std::string& key) {
        const CachedFile& entry = cached(file);
        if (entry.state != CachedFile::State::readable) return std::nullopt;
        auto found = entry.values.find(key);
        if (found == entry.values.end()) return std::nullopt;
        return found->second;
    }

    // The file as just written from these values: no need to read it back.
    void written(const std::string& file, const FileStamp& stamp, Plist::Dictionary values) {
        CachedFile& cached = files_[file];
        cached = CachedFile{};
        cached.state = CachedFile::State::readable;
        cached.stamp = stamp;
        cached.values = std::move(values);
        cached.pass = currentPass;
    }

private:
    // Brings the cached copy up to the file on disk, parsed again only when it changed.
    static void lookAt(const std::string& file, CachedFile& cached) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            cached = CachedFile{};
            const int error = errno;
            cached.state =
                error == ENOENT || error == ENOTDIR ? CachedFile::State::missing : CachedFile::State::broken;
            // Only a broken file's reason is ever told: a missing one's isn't looked up.
            if (cached.state == CachedFile::State::broken) cached.problem = lowercased(std::strerror(error));
            return;
        }
        const FileStamp stamp = stampOf(info);
        if (cached.state != CachedFile::State::missing && cached.stamp == stamp) return;
        cached = CachedFile{};
        cached.stamp = stamp;
        // As on macOS, a link (a dotfiles set-up) is read through; a write replaces the link itself.
        auto parsed = Plist::read(file, FinalLink::follow, &cached.problem);
        if (parsed && parsed->dictionary() != nullptr) {
            cached.state = CachedFile::State::readable;
            cached.values = std::move(*parsed->dictionary());
            cached.problem.clear();
        } else {
            cached.state = CachedFile::State::broken;
            if (parsed) cached.problem = "it isn't a dictionary";
        }
    }

    bool located_ = false;
    Locations locations_;
    std::unordered_map<std::string, CachedFile> files_;
};

Store& store() {
    static Store shared;
    return shared;
}

std::string notADomain(const std::string& application) {
    return "\"" + application + "\" is not a preference domain";
}

std::string unreadable(const std::string& application, const std::string& problem) {
    return "the preferences of " + application + " can't be read (" + problem + "), so they were left alone";
}

} // namespace

Pass::Pass() : outer_(currentPass) {
    if (currentPass == 0) currentPass = ++lastPass;
}

Pass::~Pass() {
    currentPass = outer_;
}

bool validDomain(const std::string& application) {
    return !application.empty() && application != "." && application != ".." &&
           application.find('/') == std::string::npos && application.find('\0') == std::string::npos;
}

std::optional<Plist> copyAppValue(const std::string& key, const std::string& application) {
    if (!validDomain(application)) return std::nullopt;
    Store& s = store();
    std::lock_guard lock(s.lock);
    for (const auto& file : s.searchList(application))
        if (auto value = s.valueIn(file, key)) return value;
    return std::nullopt;
}

std::optional<Plist> copyValue(const std::string& key, const std::string& application, Host host) {
    if (!validDomain(application)) return std::nullopt;
    Store& s = store();
    std::lock_guard lock(s.lock);
    return s.valueIn(s.userFile(application, host), key);
}

bool appValueIsForced(const std::string& key, const std::string& application) {
    if (!validDomain(application)) return false;
    Store& s = store();
    std::lock_guard lock(s.lock);
    for (const auto& file : s.forcedFiles(application))
        if (s.valueIn(file, key)) return true;
    return false;
}

std::string setValue(const std::string& key, const std::optional<Plist>& value,
                     const std::string& application, Host host) {
    if (!validDomain(application)) return notADomain(application);
    Store& s = store();
    std::lock_guard lock(s.lock);
    const std::string file = s.userFile(application, host);
    const CachedFile& current = s.current(file);
    if (current.state == CachedFile::State::broken) return unreadable(application, current.problem);
    Plist::Dictionary values = current.values;
    if (value)
        values.insert_or_assign(key, *value);
    else if (values.erase(key) == 0)
        return {};
    auto bytes = Plist(values).serialize(Plist::Format::binary);
    if (!bytes) return "the preferences of " + application + " couldn't be encoded";
    std::error_code error;
    fs::create_directories(fs::path(file).parent_path(), error);
    FileStamp stamp;
    if (auto problem = writeFileAtomically(file, *bytes, 0600, &stamp); !problem.empty())
        return "the preferences of " + application + " couldn't be saved: " + problem;
    s.written(file, stamp, std::move(values));
    return {};
}

bool synchronize(const std::string& application, Host host) {
    if (!validDomain(application)) return false;
    Store& s = store();
    std::lock_guard lock(s.lock);
    return s.refresh(s.userFile(application, host)).state != CachedFile::State::broken;
}

std::string readProblem(const std::string& application, Host host) {
    if (!validDomain(application)) return notADomain(application);
    Store& s = store();
    std::lock_guard lock(s.lock);
    const CachedFile& file = s.refresh(s.userFile(application, host));
    return file.state == CachedFile::State::broken ? unreadable(application, file.problem) : std::string();
}

bool appSynchronize(const std::string& application) {
    if (!validDomain(application)) return false;
    Store& s = store();
    std::lock_guard lock(s.lock);
    bool readable = true;
    for (const auto& file : s.searchList(application))
        readable = s.refresh(file).state != CachedFile::State::broken && readable;
    return readable;
}

} // namespace hushmark::platform::preferences
