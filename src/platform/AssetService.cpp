/*
 * Simulates the asset framework from the Mac's config file and model folders. `load` makes the
 * framework for the current Mac and `framework` hands it out; one set through `replace` goes
 * before it in both. The status functions that `simulated` fills in log their request, then read
 * the config under `configLock`. A connection's `send` resets its sets on the caller's thread and
 * leaves just the answer to `replyThreads`. `frameworkLock` guards the loaded and replaced
 * frameworks. Neither mutex is recursive, so a helper that locks must be called with that lock
 * free.
 */
#include "platform/AssetService.hpp"

#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hushmark::platform::assets {

namespace {

const std::string subscriptionService = "com.apple.siri.uaf.subscription.service";
const std::string assetDomain = "com.apple.UnifiedAssetFramework";

// Replies come from threads of their own, as from an inter-process connection. They are joined when
// the process ends, so none outlives what it uses.
class ReplyThreads {
public:
    void post(std::function<void()> work) {
        std::lock_guard guard(lock_);
        threads_.emplace_back(std::move(work));
    }
    ~ReplyThreads() {
        // A reply may post another (a second attempt), so join until none is left.
        for (;;) {
            // Swapped out under the lock but joined without it: a running reply that calls `post`
            // needs the lock, and joining it while holding the lock would hang.
            std::vector<std::thread> running;
            {
                std::lock_guard guard(lock_);
                running.swap(threads_);
            }
            if (running.empty()) return;
            for (auto& thread : running) thread.join();
        }
    }

private:
    std::mutex lock_;
    std::vector<std::thread> threads_;
};

ReplyThreads& replyThreads() {
    static ReplyThreads threads;
    return threads;
}

std::mutex& configLock() {
    static std::mutex lock;
    return lock;
}

// A missing file or one that holds no dictionary gives an empty config, in which no set is known
// and no switch is on. Callers hold `configLock`, because `resetSet` rewrites the file.
Plist::Dictionary readConfig() {
    auto value = Plist::read(path(configFile));
    return value && value->dictionary() ? *value->dictionary() : Plist::Dictionary{};
}

void log(const std::string& line) {
    const std::string text = line + "\n";
    int fd = ::open(path(requestLog).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // The text and its line break go out in a single appending write, so another thread's line
    // can't land between them. A failure is passed over and the request goes on.
    [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// The result points into `config`, so the dictionary must outlive it; null when the set isn't
// there.
const Plist* setConfig(const Plist::Dictionary& config, const std::string& set) {
    auto sets = config.find("sets");
    return sets != config.end() ? sets->second.find(set) : nullptr;
}

// The type's name as a folder: "com.apple.example" becomes "com_apple_example".
std::string folderName(std::string assetType) {
    std::replace(assetType.begin(), assetType.end(), '.', '_');
    return assetType;
}

// Goes by the parent folder's name and the file's own: for "a_b" these are "purpose_auto/a_b.xml"
// and "purpose_auto/a_b.xml.purged".
bool isCatalogueFile(const fs::path& file, const std::string& folder) {
    return file.parent_path().filename() == "purpose_auto" &&
           (file.filename() == folder + ".xml" || file.filename() == folder + ".xml.purged");
}

// The apparent size of the regular files below an open folder, without the set's two catalogue files
// when `catalogue` names them (its own "purpose_auto"). The folders are walked with plain directory
// calls: a set can hold thousands of files, and every status report reads them all.
std::int64_t filesBelow(int folder, const std::string& set, const std::string& catalogue) {
    // Takes over `folder`: after this call `closedir` closes it, and the failure branch closes it
    // by hand, so the caller must not.
    DIR* directory = ::fdopendir(folder);
    if (directory == nullptr) {
        ::close(folder);
        return 0;
    }
    std::int64_t total = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (entry->d_type == DT_DIR) {
            info.st_mode = S_IFDIR; // no need to ask
        } else if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) {
            // Links and special files add nothing. DT_UNKNOWN goes on to `fstatat`, since some
            // file systems don't give the type here; regular files go there for their size.
            continue;
        } else if (::fstatat(::dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that has vanished since it was listed is left out of the sum instead of
            // ending it.
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW refuses an entry that has become a link since it was listed, so the walk
            // stays below the set's folder.
            const int inner =
                ::openat(::dirfd(directory), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool ownCatalogue = !set.empty() && name == "purpose_auto";
            // `set` is passed on empty, so the exception holds for the "purpose_auto" directly in
            // the set's folder: its catalogue files are skipped, while files of the same name
            // anywhere deeper are counted. The callee closes `inner`.
            if (inner >= 0) total += filesBelow(inner, std::string(), ownCatalogue ? set : std::string());
        } else if (S_ISREG(info.st_mode) &&
                   (catalogue.empty() || (name != catalogue + ".xml" && name != catalogue + ".xml.purged"))) {
            total += info.st_size;
        }
    }
    ::closedir(directory);
    return total;
}

// A folder that can't be opened counts as 0 bytes, the same as an empty one.
std::int64_t modelBytes(const std::string& assetType) {
    const std::string name = folderName(assetType);
    const int folder =
        ::open(path("/System/Library/AssetsV2/" + name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder < 0 ? 0 : filesBelow(folder, name, std::string());
}

// Accepts null, so the result of `setConfig` can be passed straight in; a type that isn't text
// counts as absent.
std::optional<std::string> assetTypeOf(const Plist* set) {
    const Plist* type = set != nullptr ? set->find("assetType") : nullptr;
    return type != nullptr && type->text() ? std::optional(*type->text()) : std::nullopt;
}

// Deletes the set's model files and leaves its catalogue files.
void deleteModels(const std::string& assetType) {
    const std::string name = folderName(assetType);
    const fs::path folder = path("/System/Library/AssetsV2/" + name);
    std::error_code error;
    // Without the folder the iterator starts at its end and the loop does nothing. "purpose_auto"
    // is spared here because it holds the catalogue files as well as models; the second loop sorts
    // those out.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename() != "purpose_auto") fs::remove_all(entry.path(), error);
    const fs::path catalogue = folder / "purpose_auto";
    fs::create_directories(catalogue, error);
    for (const auto& entry : fs::directory_iterator(catalogue, error))
        if (!isCatalogueFile(entry.path(), name)) fs::remove_all(entry.path(), error);
    // A catalogue file that is missing is written anew, so both exist after a reset even when the
    // set had no folder before.
    for (const char* suffix : {".xml", ".xml.purged"})
        if (!fs::exists(catalogue / (name + suffix)))
            writeFileAtomically(catalogue / (name + suffix), "<catalogue/>\n");
}

Error lockError() {
    Error error = Error::described(assetDomain, -1, "Could not eliminate as there are current locks");
    error.userInfo["currentLockUsage"] = Plist::Dictionary{};
    return error;
}

// One set's reset on the simulated service: what it answers, or nothing when it never answers.
std::optional<std::optional<Error>> resetSet(const std::string& set) {
    // Two layers of optional: an empty outer one means no answer, an empty inner one means
    // success. The returns spell out `std::optional<Error>` to fill the outer layer. The lock is
    // held from reading to writing, so two resets can't use up the same "locked" try. The switches
    // are tested in order: unanswered, locked, error; the models go when none applies.
    std::lock_guard guard(configLock());
    Plist::Dictionary config = readConfig();
    // Mutable pointers into `config` from here on: changes made through `settings` are what the
    // serialized config carries back to the file.
    auto sets = config.find("sets");
    Plist* entry = nullptr;
    if (sets != config.end() && sets->second.dictionary()) {
        auto found = sets->second.dictionary()->find(set);
        if (found != sets->second.dictionary()->end()) entry = &found->second;
    }
    if (entry == nullptr || entry->dictionary() == nullptr)
        return std::optional<Error>(Error::described(assetDomain, 2, "no asset set named " + set));
    auto& settings = *entry->dictionary();
    if (auto unanswered = settings.find("unanswered");
        unanswered != settings.end() && unanswered->second.boolean() && *unanswered->second.boolean())
        return std::nullopt;
    if (auto locked = settings.find("locked");
        locked != settings.end() && locked->second.integer() && *locked->second.integer() != 0) {
        // With 2, two resets fail while the count goes to 1 and 0, and the third gets past. A
        // negative count isn't lowered, so the set stays locked.
        if (*locked->second.integer() > 0) locked->second = *locked->second.integer() - 1;
        if (auto bytes = Plist(config).serialize(Plist::Format::binary))
            writeFileAtomically(path(configFile), *bytes);
        return std::optional<Error>(lockError());
    }
    // A configured error leaves the models and the config as they are, so the next reset meets it
    // again. Fields that are missing or of the wrong kind take the defaults below.
    if (auto failure = settings.find("error"); failure != settings.end() && failure->second.dictionary()) {
        const Plist& e = failure->second;
        const std::string* domain = e.find("domain") ? e.find("domain")->text() : nullptr;
        const std::int64_t* code = e.find("code") ? e.find("code")->integer() : nullptr;
        const std::string* text = e.find("description") ? e.find("description")->text() : nullptr;
        return std::optional<Error>(Error::described(domain ? *domain : assetDomain, code ? *code : 1,
                                                     text ? *text : "the reset failed"));
    }
    // A set without an asset type has no folder to empty and still answers with success.
    if (auto type = assetTypeOf(entry)) deleteModels(*type);
    // The configured size would hide the deletion; without it, later status reports measure the
    // files that remain.
    settings.erase("size");
    if (auto bytes = Plist(config).serialize(Plist::Format::binary))
        writeFileAtomically(path(configFile), *bytes);
    return std::optional<Error>();
}

class SimulatedConnection : public Connection {
public:
    explicit SimulatedConnection(std::string service) : service_(std::move(service)) {}
    void resume() override {}
    void invalidate() override { valid_ = false; }

    void send(const Plist& request, Reply reply, std::function<void(Error)> failed) override {
        std::vector<std::string> sets;
        if (const Plist* names = request.find("AssetSets"); names && names->array())
            for (const auto& name : *names->array())
                if (name.text()) sets.push_back(*name.text());
        std::string line = "reset " + service_;
        for (const auto& set : sets) line += " " + set;
        // Logged ahead of the refusal test, so refused and unanswered requests show up in the log
        // too.
        log(line);

        std::string refuse;
        {
            // The lock ends with this block because `resetSet` below takes it again.
            std::lock_guard guard(configLock());
            auto config = readConfig();
            if (auto found = config.find("refuse"); found != config.end() && found->second.text())
                refuse = *found->second.text();
        }
        // "first" turns away just the subscription service, so a second attempt at another service
        // gets through.
        if (refuse == "both" || (refuse == "first" && service_ == subscriptionService)) {
            Error refused = Error::described(
                cocoaErrorDomain, 4099, "The connection to service named " + service_ + " was invalidated.");
            // The thread gets copies of the callback and the error and doesn't touch this
            // connection, which may be gone by the time it runs.
            replyThreads().post([failed, refused] { failed(refused); });
            return;
        }
        // The first error is the one reported, but the sets after it are still reset. An empty
        // list of sets answers with success.
        std::optional<Error> answer;
        for (const auto& set : sets) {
            auto outcome = resetSet(set);
            // Neither callback is called. Sets earlier in the list have been reset by now, later
            // ones are left alone.
            if (!outcome) return; // never answered
            if (*outcome && !answer) answer = *outcome;
        }
        replyThreads().post([reply, answer] { reply(answer); });
    }

private:
    std::string service_;
    std::atomic<bool> valid_{true};
};

std::shared_ptr<const Framework> simulated() {
    auto framework = std::make_shared<Framework>();
    framework->autoAssetType = [](const std::string& set) {
        log("assetType " + set);
        std::lock_guard guard(configLock());
        // The temporary dictionary lives to the end of this expression, and `assetTypeOf` copies
        // the text out of it before then.
        return assetTypeOf(setConfig(readConfig(), set));
    };
    framework->downloadedBytes = [](const std::string& set,
                                    std::optional<Error>&) -> std::optional<std::int64_t> {
        log("downloadedBytes " + set);
        std::lock_guard guard(configLock());
        // Kept in a local because `entry` points into it.
        const auto config = readConfig();
        const Plist* entry = setConfig(config, set);
        if (entry == nullptr) return std::nullopt;
        // A configured size wins over the files on disk, even when it is 0.
        if (const Plist* size = entry->find("size")) {
            if (size->integer()) return *size->integer();
            return std::nullopt; // told to report an unknown size
        }
        auto type = assetTypeOf(entry);
        return type ? std::optional(modelBytes(*type)) : std::nullopt;
    };
    framework->information = [](std::optional<Error>& error) -> std::optional<Plist> {
        log("information");
        std::lock_guard guard(configLock());
        const auto config = readConfig();
        if (auto inventory = config.find("inventory"); inventory != config.end() &&
                                                       inventory->second.text() &&
                                                       *inventory->second.text() == "unavailable") {
            error = Error::described(assetDomain, 3, "the asset inventory is unavailable");
            return std::nullopt;
        }
        // The sets' folders are measured side by side: walking thousands of files is most of the
        // request's time, and a real asset service answers from its own records.
        struct Measured {
            // Both references lead into `config` above, which outlives the list. `modelBytes`
            // doesn't take `configLock`, so waiting for it with the lock held can't block on that
            // lock.
            const std::string& name;
            const Plist& entry;
            std::string type;
            std::future<std::int64_t> bytes;
        };
        std::vector<Measured> measured;
        // A set without an asset type is left out of the inventory.
        if (auto sets = config.find("sets"); sets != config.end() && sets->second.dictionary())
            for (const auto& [name, entry] : *sets->second.dictionary())
                if (auto type = assetTypeOf(&entry))
                    measured.push_back(
                        {name, entry, *type, std::async(std::launch::async, modelBytes, *type)});
        Plist::Array assets;
        for (auto& [name, entry, type, bytes] : measured) {
            Plist::Dictionary metadata{{"AssetType", type}, {"AssetSet", name}};
            const Plist* size = entry.find("size");
            // Waits for this set's walk; the assets keep the order of the config whichever walk
            // ends first.
            const std::int64_t files = bytes.get();
            // The two cases use different keys and kinds: a configured size is passed on
            // unchanged, text such as "unknown" included, while a measured one travels as decimal
            // text.
            if (size != nullptr)
                metadata["_UnarchivedSize"] = *size;
            else
                metadata["com.apple.UnifiedAssetFramework.UnarchivedSize"] = std::to_string(files);
            // Any files make the set present. Without files it takes a configured size that is
            // above 0 or not a number: "unknown" gives true, 0 gives false.
            const bool present = files > 0 || (size != nullptr && (!size->integer() || *size->integer() > 0));
            assets.emplace_back(Plist::Dictionary{{"isPresentOnDevice", present}, {"metadata", metadata}});
        }
        return Plist(Plist::Dictionary{{"SystemAssets", std::move(assets)}});
    };
    framework->connect = [](const std::string& service) -> std::shared_ptr<Connection> {
        return std::make_shared<SimulatedConnection>(service);
    };
    return framework;
}

std::mutex& frameworkLock() {
    static std::mutex lock;
    return lock;
}

// The framework as loaded, and the Mac it was loaded on: once loaded it stays, but a process that
// moves to another Mac (tests) must load that Mac's again.
struct Loaded {
    std::shared_ptr<const Framework> framework;
    std::optional<fs::path> root;
};

// To be used with `frameworkLock` held, like `replacedFramework` below.
Loaded& loadedFramework() {
    static Loaded loaded;
    return loaded;
}

std::shared_ptr<const Framework>& replacedFramework() {
    static std::shared_ptr<const Framework> replaced;
    return replaced;
}

} // namespace

bool load() {
    std::lock_guard guard(frameworkLock());
    if (replacedFramework()) return true;
    const auto root = macRoot();
    Loaded& loaded = loadedFramework();
    if (loaded.framework && loaded.root == root) return true;
    // On failure the earlier Mac's framework stays stored, but `framework` compares the roots and
    // won't hand it out here.
    if (::access(path(root, frameworkPath).c_str(), R_OK) != 0) return false;
    loaded = Loaded{simulated(), root};
    return true;
}

// Callers share ownership, so a framework they hold stays usable after `replace` or a later
// `load`.
std::shared_ptr<const Framework> framework() {
    std::lock_guard guard(frameworkLock());
    if (replacedFramework()) return replacedFramework();
    const Loaded& loaded = loadedFramework();
    return loaded.root == macRoot() ? loaded.framework : nullptr;
}

void replace(std::shared_ptr<const Framework> framework) {
    std::lock_guard guard(frameworkLock());
    replacedFramework() = std::move(framework);
}

} // namespace hushmark::platform::assets
