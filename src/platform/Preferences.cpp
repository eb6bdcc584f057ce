#include "platform/Preferences.hpp"

#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace hushmark::platform::preferences {

namespace {

namespace fs = std::filesystem;

// One preference file as one look at the disk found it, parsed. It never changes once made: a
// change on disk makes a new one, so the store's cache and every pass that saw it share it safely.
struct CachedFile {
    enum class State { missing, readable, broken } state = State::missing;
    FileStamp stamp;
    Plist::Dictionary values;
    std::string problem; // why a broken file can't be read
};
using FileCopy = std::shared_ptr<const CachedFile>;

const FileCopy& missingFile() {
    static const FileCopy missing = std::make_shared<const CachedFile>();
    return missing;
}

// How many passes are open on this thread, and what the outermost has seen of each file: its own
// copies, so no other thread's look at the disk changes them.
thread_local unsigned passDepth = 0;
thread_local std::unordered_map<std::string, FileCopy> passFiles;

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

    // The file as this thread's pass first saw it (or last wrote it); outside a pass, as it is on
    // disk now. Parsed again only when it changed.
    const CachedFile& refresh(const std::string& file) {
        if (passDepth == 0) return *look(file);
        if (auto seen = passFiles.find(file); seen != passFiles.end()) return *seen->second;
        return *passFiles.emplace(file, look(file)).first->second;
    }

    // The file as it is on disk now, pass or not: what a write starts from. A pass that hadn't seen
    // the file yet takes this look as its first.
    FileCopy current(const std::string& file) {
        const FileCopy& now = look(file);
        if (passDepth != 0) passFiles.try_emplace(file, now);
        return now;
    }

    // The file as last synchronised (in a pass, as the pass saw it); read now when it never was.
    const CachedFile& cached(const std::string& file) {
        if (passDepth == 0)
            if (auto found = files_.find(file); found != files_.end()) return *found->second;
        return refresh(file);
    }

    std::optional<Plist> valueIn(const std::string& file, const std::string& key) {
        const CachedFile& entry = cached(file);
        if (entry.state != CachedFile::State::readable) return std::nullopt;
        auto found = entry.values.find(key);
        if (found == entry.values.end()) return std::nullopt;
        return found->second;
    }

    // The file as just written from these values: no need to read it back. A pass that wrote it
    // sees it so at once.
    void written(const std::string& file, const FileStamp& stamp, Plist::Dictionary values) {
        auto copy = std::make_shared<CachedFile>();
        copy->state = CachedFile::State::readable;
        copy->stamp = stamp;
        copy->values = std::move(values);
        files_[file] = copy;
        if (passDepth != 0) passFiles.insert_or_assign(file, std::move(copy));
    }

private:
    // Brings the cached copy up to the file on disk, parsed again only when it changed.
    const FileCopy& look(const std::string& file) {
        FileCopy& cached = files_[file];
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR) {
                if (!cached || cached->state != CachedFile::State::missing) cached = missingFile();
                return cached;
            }
            auto broken = std::make_shared<CachedFile>();
            broken->state = CachedFile::State::broken;
            // Only a broken file's reason is ever told: a missing one's isn't looked up.
            broken->problem = lowercased(std::strerror(error));
            cached = std::move(broken);
            return cached;
        }
        const FileStamp stamp = stampOf(info);
        if (cached && cached->state != CachedFile::State::missing && cached->stamp == stamp) return cached;
        auto fresh = std::make_shared<CachedFile>();
        fresh->stamp = stamp;
        // As on macOS, a link (a dotfiles set-up) is read through; a write replaces the link itself.
        auto parsed = Plist::read(file, FinalLink::follow, &fresh->problem);
        if (parsed && parsed->dictionary() != nullptr) {
            fresh->state = CachedFile::State::readable;
            fresh->values = std::move(*parsed->dictionary());
            fresh->problem.clear();
        } else {
            fresh->state = CachedFile::State::broken;
            if (parsed) fresh->problem = "it isn't a dictionary";
        }
        cached = std::move(fresh);
        return cached;
    }

    bool located_ = false;
    Locations locations_;
    std::unordered_map<std::string, FileCopy> files_;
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

Pass::Pass() {
    ++passDepth;
}

Pass::~Pass() {
    if (--passDepth == 0) passFiles.clear();
}

std::vector<Pass::Unreadable> Pass::unreadable() const {
    std::vector<Unreadable> found;
    for (const auto& [file, copy] : passFiles)
        if (copy->state == CachedFile::State::broken) found.push_back({file, copy->problem});
    std::sort(found.begin(), found.end(),
              [](const Unreadable& a, const Unreadable& b) { return a.file < b.file; });
    return found;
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
    const FileCopy current = s.current(file);
    if (current->state == CachedFile::State::broken) return unreadable(application, current->problem);
    Plist::Dictionary values = current->values;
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
