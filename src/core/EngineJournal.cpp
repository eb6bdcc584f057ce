#include "core/EngineJournal.hpp"

#include "core/Guarded.hpp"
#include "core/SharedLock.hpp"
#include "platform/Crypto.hpp"
#include "platform/Files.hpp"
#include "platform/Json.hpp"
#include "platform/Paths.hpp"
#include "platform/Random.hpp"
#include "platform/Text.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace hushmark::Engine {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using Clock = std::chrono::system_clock;

// The process-wide values tests and the self-test replace while other jobs may read them.
Guarded<fs::path>& folderSetting() {
    static Guarded<fs::path> value;
    return value;
}

Guarded<std::string>& blockedMessage() {
    static Guarded<std::string> value;
    return value;
}

// The lock of one load-change-save, beside the journal of the moment.
SharedLock::Place& journalLock() {
    static SharedLock::Place place([] { return folder() / "journal.lock"; }, "changes nothing");
    return place;
}

// A load or save on its own holds the lock for itself.
struct Held : SharedLock {
    explicit Held(bool makeFolder) : SharedLock(journalLock(), makeFolder) {}
};

// "2025-03-01T09:30:00Z"
std::string internetDate(Clock::time_point date) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date);
    const auto day = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss time{seconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// The internet date-time form with "Z" or a "+hh:mm" / "-hh:mm" offset, no fractions.
std::optional<Clock::time_point> parseInternetDate(const std::string& text) {
    auto digits = [&](size_t at, size_t count) -> std::optional<int> {
        if (at + count > text.size()) return std::nullopt;
        int value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    auto separator = [&](size_t at, char c) { return at < text.size() && text[at] == c; };
    const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (!separator(4, '-') || !separator(7, '-') || !separator(10, 'T') || !separator(13, ':') ||
        !separator(16, ':'))
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(*year),
                                          std::chrono::month(static_cast<unsigned>(*month)),
                                          std::chrono::day(static_cast<unsigned>(*day))};
    if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

    std::chrono::minutes offset{0};
    if (text.size() != 20 || !separator(19, 'Z')) {
        if (text.size() != 25 || !(separator(19, '+') || separator(19, '-')) || !separator(22, ':'))
            return std::nullopt;
        const auto offsetHours = digits(20, 2), offsetMinutes = digits(23, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) return std::nullopt;
        offset = std::chrono::hours(*offsetHours) + std::chrono::minutes(*offsetMinutes);
        if (text[19] == '-') offset = -offset;
    }
    const std::chrono::sys_seconds seconds = std::chrono::sys_days(ymd) + std::chrono::hours(*hour) +
                                             std::chrono::minutes(*minute) + std::chrono::seconds(*second) -
                                             offset;
    // A date the clock can't hold (about 1678 to 2262) is no date of this journal.
    const auto earliest =
        std::chrono::ceil<std::chrono::seconds>(Clock::time_point::min().time_since_epoch());
    const auto latest = std::chrono::floor<std::chrono::seconds>(Clock::time_point::max().time_since_epoch());
    if (seconds.time_since_epoch() < earliest || seconds.time_since_epoch() > latest) return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(seconds.time_since_epoch()));
}

json encodePrevious(const Journal::Previous& previous) {
    struct Encode {
        json operator()(const previous::Pref& p) const {
            json inner = json::object();
            if (p.value) inner["_0"] = p.value->json();
            return {{"pref", inner}};
        }
        json operator()(const previous::Service& s) const {
            return {{"service", {{"disabled", s.disabled}}}};
        }
        json operator()(const previous::Dock& d) const {
            json tiles = json::array();
            for (const auto& tile : d.tiles) {
                auto text = platform::base64(tile.plist);
                if (!text) throw std::runtime_error("Dock tiles can't be encoded without libcrypto");
                tiles.push_back({{"index", tile.index}, {"plist", *text}});
            }
            return {{"dock", {{"_0", tiles}}}};
        }
        json operator()(const previous::Hidden& h) const { return {{"hidden", {{"_0", h.hidden}}}}; }
        json operator()(const previous::Background& b) const {
            return {{"background", {{"disabled", b.disabled}}}};
        }
    };
    return std::visit(Encode{}, previous);
}

// Decoding throws this for anything that isn't a journal; decode() turns it into nothing.
struct Undecodable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const json& member(const json& object, const char* name) {
    if (!object.is_object() || !object.contains(name)) throw Undecodable(std::string("missing ") + name);
    return object.at(name);
}

bool boolean(const json& value) {
    if (!value.is_boolean()) throw Undecodable("not a Boolean");
    return value.get<bool>();
}

std::int64_t integer(const json& value) {
    if (auto number = platform::integral(value)) return *number;
    throw Undecodable("not an integer");
}

const std::string& text(const json& value) {
    if (!value.is_string()) throw Undecodable("not a string");
    return value.get_ref<const std::string&>();
}

Journal::Previous decodePrevious(const json& object) {
    if (!object.is_object()) throw Undecodable("previous is no object");
    int cases = 0;
    for (const char* name : {"pref", "service", "dock", "hidden", "background"})
        cases += object.contains(name);
    if (cases != 1) throw Undecodable("previous needs exactly one case");

    if (object.contains("pref")) {
        const json& inner = object.at("pref");
        if (!inner.is_object()) throw Undecodable("pref is no object");
        if (!inner.contains("_0") || inner.at("_0").is_null()) return previous::Pref{};
        try {
            return previous::Pref{PlistValue::decode(inner.at("_0"))};
        } catch (const DecodingError& error) {
            throw Undecodable(error.what());
        }
    }
    if (object.contains("service"))
        return previous::Service{boolean(member(object.at("service"), "disabled"))};
    if (object.contains("dock")) {
        const json& tiles = member(object.at("dock"), "_0");
        if (!tiles.is_array()) throw Undecodable("dock tiles are no list");
        previous::Dock dock;
        for (const json& tile : tiles) {
            auto bytes = platform::fromBase64(text(member(tile, "plist")));
            if (!bytes) throw Undecodable("tile data is no Base64");
            dock.tiles.push_back({integer(member(tile, "index")), std::move(*bytes)});
        }
        return dock;
    }
    if (object.contains("hidden")) return previous::Hidden{boolean(member(object.at("hidden"), "_0"))};
    return previous::Background{boolean(member(object.at("background"), "disabled"))};
}

// Renames without replacing an earlier moved-aside file, as a move on the Mac would.
bool moveAside(const fs::path& file, const fs::path& aside) {
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that flag.
    std::error_code error;
    if (fs::symlink_status(aside, error).type() != fs::file_type::not_found) {
        errno = EEXIST;
        return false;
    }
    return ::rename(file.c_str(), aside.c_str()) == 0;
}

// The journal in the file, an empty one when there is no file, nothing when the file is unusable. Only a
// file that isn't there is an empty journal; one that can't be read is kept like a bad one.
std::optional<Journal> readJournal(const fs::path& file, const std::function<void(std::string_view)>& read) {
    // The journal is written back: a link planted at its name is not read as the journal.
    auto bytes = platform::readFile(file, platform::FinalLink::refuse);
    if (read) read(bytes ? std::string_view(*bytes) : std::string_view());
    if (bytes) return Journal::decode(*bytes);
    std::error_code error;
    if (fs::symlink_status(file, error).type() == fs::file_type::not_found) return Journal{};
    return std::nullopt;
}

} // namespace

std::string Journal::encode() const {
    json all = json::object();
    for (const auto& [key, entry] : entries) {
        json& object = all[key];
        object["tweak"] = entry.tweak;
        object["date"] = internetDate(entry.date);
        object["previous"] = encodePrevious(entry.previous);
    }
    json document = json::object();
    document["entries"] = std::move(all);
    return platform::prettyJson(document);
}

bool Journal::recordable(const std::string& key, const Entry& entry) {
    if (const auto* pref = std::get_if<previous::Pref>(&entry.previous); pref && pref->value)
        if (const auto* number = std::get_if<double>(&pref->value->storage());
            number && !std::isfinite(*number))
            return false;
    try {
        json record = json::object();
        record[key] = {{"tweak", entry.tweak}, {"previous", encodePrevious(entry.previous)}};
        (void)record.dump();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<Journal> Journal::decode(std::string_view bytes) {
    const json document = json::parse(bytes, nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    try {
        const json& all = member(document, "entries");
        if (!all.is_object()) return std::nullopt;
        Journal journal;
        for (const auto& [key, object] : all.items()) {
            if (!object.is_object()) return std::nullopt;
            Entry entry;
            entry.tweak = text(member(object, "tweak"));
            const auto date = parseInternetDate(text(member(object, "date")));
            if (!date) return std::nullopt;
            entry.date = *date;
            entry.previous = decodePrevious(member(object, "previous"));
            journal.entries.emplace(key, std::move(entry));
        }
        return journal;
    } catch (const Undecodable&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

bool Journal::beginsWithRecord(std::string_view bytes) {
    // Follows the document's nesting and stops at the first key inside the top level's "entries".
    struct FirstRecord : nlohmann::json_sax<json> {
        int depth = 0;
        bool inEntries = false; ///< the key just read at the top level was "entries"
        bool entriesOpen = false;
        bool found = false;

        bool value() {
            inEntries = false;
            return true;
        }
        bool null() override { return value(); }
        bool boolean(bool) override { return value(); }
        bool number_integer(number_integer_t) override { return value(); }
        bool number_unsigned(number_unsigned_t) override { return value(); }
        bool number_float(number_float_t, const string_t&) override { return value(); }
        bool string(string_t&) override { return value(); }
        bool binary(binary_t&) override { return value(); }
        bool start_object(std::size_t) override {
            entriesOpen = inEntries && depth == 1;
            inEntries = false;
            ++depth;
            return true;
        }
        bool key(string_t& name) override {
            if (entriesOpen && depth == 2) {
                found = true;
                return false; // as far as it needs to read
            }
            inEntries = depth == 1 && name == "entries";
            return true;
        }
        bool end_object() override {
            if (--depth == 1) entriesOpen = false;
            return true;
        }
        bool start_array(std::size_t) override {
            inEntries = false;
            ++depth;
            return true;
        }
        bool end_array() override {
            --depth;
            return true;
        }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
            return false;
        }
    } first;
    json::sax_parse(bytes, &first, json::input_format_t::json, false);
    return first.found;
}

fs::path folder() {
    return folderSetting().get().value_or(platform::home() / "Library" / "Application Support" / "Hushmark");
}

void setFolder(std::optional<fs::path> folder) {
    folderSetting().set(std::move(folder));
}

fs::path journalURL() {
    return folder() / "journal.json";
}

std::optional<std::string> journalBlocked() {
    // A lock that can't keep other Hushmarks out refuses the holder's work: theirs could be lost.
    if (auto refused = journalLock().refusal()) return refused;
    return blockedMessage().get();
}

void setJournalBlocked(std::optional<std::string> message) {
    blockedMessage().set(std::move(message));
}

JournalLock::JournalLock(const Cancel& cancelled) : SharedLock(journalLock(), true, cancelled) {}

namespace {

// A load; `blocked` gets the message this load left to refuse changes, if any.
Journal load(std::optional<std::string>* unusable, std::optional<std::string>& blocked,
             std::function<void(std::string_view)> read = nullptr) {
    const auto report = [&](const std::string& message) {
        if (unusable != nullptr)
            *unusable = message;
        else
            warn(message);
    };
    if (!journalLock().heldHere()) {
        // Saves replace the file in one step, so showing the journal needs no lock and never waits for a
        // running job; only moving a bad file aside does.
        // A bad file is left to the locked road below, so the blocked state of a running job is never
        // cleared from outside its lock.
        if (auto journal = readJournal(journalURL(), std::exchange(read, nullptr))) {
            setJournalBlocked(std::nullopt);
            return std::move(*journal);
        }
    }
    const Held held(false);
    setJournalBlocked(std::nullopt);
    const fs::path file = journalURL();
    if (auto journal = readJournal(file, read)) return std::move(*journal);
    // Nothing is moved aside unlocked: the file waits, as a blocked one does.
    if (auto refused = held.refusal()) {
        report(*refused);
        blocked = refused;
        return {};
    }

    std::string stamp = internetDate(Clock::now());
    for (char& c : stamp)
        if (c == ':') c = '-';
    const fs::path aside = file.parent_path() /
                           ("journal-unreadable-" + stamp + "-" + platform::newUUID().substr(0, 8) + ".json");
    const bool moved = moveAside(file, aside);
    const int moveError = errno;
    if (moved) {
        report(platform::shown(file) + " could not be read, so it was kept as " + platform::shown(aside) +
               ". Undo can't restore what it recorded.");
        return {};
    }
    const std::string message = platform::shown(file) + " can't be read or moved aside (" +
                                std::generic_category().message(moveError) +
                                "), so Hushmark changes nothing until it is moved or fixed.";
    setJournalBlocked(message);
    blocked = message;
    report(message);
    return {};
}

} // namespace

Journal loadJournal(std::optional<std::string>* unusable, const std::function<void(std::string_view)>& read) {
    std::optional<std::string> blocked;
    return load(unusable, blocked, read);
}

HeldJournal::Load HeldJournal::load(std::optional<std::string>* unusable) const {
    std::optional<std::string> blocked;
    Journal journal = Engine::load(unusable, blocked);
    // A lock that can't keep other Hushmarks out refuses the step: their records could be lost.
    if (auto refused = lock_.refusal()) blocked = refused;
    return {std::move(journal), std::move(blocked)};
}

bool save(const Journal& journal, std::string* problem) {
    const Held held(true);
    std::string failure;
    if (auto blocked = journalBlocked()) {
        // Its warning was given when the load found the file unusable.
        if (problem == nullptr) return false;
        failure = *blocked;
    } else {
        // A folder that can't be made is told by its own error, not by the temporary file's.
        std::error_code made;
        fs::create_directories(folder(), made);
        const fs::path file = journalURL();
        std::string reason = made ? made.message() : "";
        if (!made) {
            try {
                reason = platform::writeFileAtomically(file, journal.encode());
            } catch (const std::exception& error) {
                reason = error.what();
            }
        }
        if (reason.empty()) return true;
        failure = "the undo record could not be saved to " + platform::shown(file) + " (" + reason + ")";
    }
    if (problem != nullptr)
        *problem = failure;
    else
        warn(unsavedAfterChanges(failure));
    return false;
}

void warn(const std::string& message) {
    std::cerr << ("warning: " + platform::visible(message) + "\n") << std::flush;
}

std::string unsavedAfterChanges(const std::string& problem) {
    return problem + ", so undo can't put back what was just changed.";
}

std::optional<std::string> saveRemovals(const Journal& journal, const std::string& before,
                                        const std::string& what) {
    if (journal.encode() == before) return std::nullopt; // nothing was taken out: the file is as it should be
    std::string problem;
    if (save(journal, &problem)) return std::nullopt;
    return problem + ", so the undo record still lists " + what;
}

} // namespace hushmark::Engine
