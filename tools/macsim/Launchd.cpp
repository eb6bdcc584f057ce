#include "Launchd.hpp"

#include "StandIns.hpp"

#include <fcntl.h>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace macsim {

using hushmark::platform::Plist;

namespace {

const char* const usage = "usage: launchctl disable|enable|print|bootout <domain>/<label>, "
                          "print-disabled <domain>, bootstrap <domain> <plist>";

// "system" or "gui/<uid>".
struct Domain {
    std::string name;
    std::string uid; // empty for the system domain

    bool system() const { return uid.empty(); }
};

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<Domain> parseDomain(std::string_view text) {
    if (text == "system") return Domain{"system", ""};
    if (text.starts_with("gui/") && allDigits(text.substr(4)))
        return Domain{std::string(text), std::string(text.substr(4))};
    return std::nullopt;
}

struct Target {
    Domain domain;
    std::string label;
};

std::optional<Target> parseTarget(std::string_view text) {
    const size_t slash = text.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == text.size()) return std::nullopt;
    auto domain = parseDomain(text.substr(0, slash));
    if (!domain) return std::nullopt;
    return Target{*domain, std::string(text.substr(slash + 1))};
}

fs::path disabledFile(const Mac& mac, const Domain& domain) {
    const fs::path folder = mac.at("/private/var/db/com.apple.xpc.launchd");
    return folder / (domain.system() ? "disabled.plist" : "disabled." + domain.uid + ".plist");
}

fs::path loadedFile(const Mac& mac, const Domain& domain) {
    return mac.records() / "loaded" / (domain.system() ? "system.plist" : "gui-" + domain.uid + ".plist");
}

Plist::Dictionary readDictionary(const fs::path& file) {
    if (!fs::exists(file)) return {};
    Plist value = readPlist(file);
    if (value.dictionary() == nullptr) throw std::runtime_error(file.string() + " is no dictionary");
    return *value.dictionary();
}

// The macOS path of a disk path inside the Mac; other paths stay as they are.
std::string macPath(const Mac& mac, const fs::path& disk) {
    const std::string text = fs::absolute(disk).lexically_normal().string();
    const std::string root = mac.root.string() + "/";
    return text.starts_with(root) ? text.substr(root.size() - 1) : text;
}

std::string notFound(const Target& target) {
    const std::string where = target.domain.system() ? "system" : "user gui: " + target.domain.uid;
    return "Could not find service \"" + target.label + "\" in domain for " + where;
}

int setDisabled(const Mac& mac, const Target& target, bool disabled) {
    const fs::path file = disabledFile(mac, target.domain);
    Plist::Dictionary services = readDictionary(file);
    services.insert_or_assign(target.label, disabled);
    writePlist(file, services, Plist::Format::xml);
    return 0;
}

int printDisabled(const Mac& mac, const Domain& domain) {
    std::cout << "disabled services = {\n";
    for (const auto& [label, value] : readDictionary(disabledFile(mac, domain))) {
        const bool* disabled = value.boolean();
        std::cout << "\t\"" << label << "\" => "
                  << (disabled != nullptr && *disabled ? "disabled" : "enabled") << '\n';
    }
    std::cout << "}\n";
    return 0;
}

int print(const Mac& mac, const Target& target) {
    const Plist::Dictionary loaded = readDictionary(loadedFile(mac, target.domain));
    auto job = loaded.find(target.label);
    if (job == loaded.end()) {
        std::cerr << notFound(target) << '\n';
        return 113;
    }
    auto field = [&](const char* key) {
        const Plist* value = job->second.find(key);
        return value != nullptr && value->text() != nullptr ? *value->text() : std::string();
    };
    std::cout << target.domain.name << "/" << target.label << " = {\n"
              << "\tactive count = 1\n"
              << "\tpath = " << field("path") << '\n'
              << "\ttype = " << (target.domain.system() ? "LaunchDaemon" : "LaunchAgent") << '\n'
              << "\tstate = running\n"
              << "\tprogram = " << field("program") << '\n'
              << "}\n";
    return 0;
}

int bootout(const Mac& mac, const Target& target) {
    const fs::path file = loadedFile(mac, target.domain);
    Plist::Dictionary loaded = readDictionary(file);
    if (loaded.erase(target.label) == 0) {
        std::cerr << "Boot-out failed: 3: No such process\n";
        return 3;
    }
    writePlist(file, loaded);
    return 0;
}

int bootstrap(const Mac& mac, const Domain& domain, const fs::path& plist) {
    auto job = Plist::read(plist);
    if (!job) {
        const bool missing = !fs::exists(plist);
        std::cerr << "Bootstrap failed: "
                  << (missing ? "2: No such file or directory" : "5: Input/output error") << '\n';
        return missing ? 2 : 5;
    }
    const Plist* label = job->find("Label");
    const Plist::Dictionary disabled = readDictionary(disabledFile(mac, domain));
    const fs::path file = loadedFile(mac, domain);
    Plist::Dictionary loaded = readDictionary(file);
    // launchd refuses a job without a label, one already loaded, and a disabled one.
    bool refused = label == nullptr || label->text() == nullptr || label->text()->empty() ||
                   loaded.count(*label->text()) != 0;
    if (!refused) {
        auto entry = disabled.find(*label->text());
        refused = entry != disabled.end() && entry->second == Plist(true);
    }
    if (refused) {
        std::cerr << "Bootstrap failed: 5: Input/output error\n";
        return 5;
    }
    std::string program;
    if (const Plist* value = job->find("Program"); value != nullptr && value->text() != nullptr)
        program = *value->text();
    else if (const Plist* list = job->find("ProgramArguments"); list != nullptr && list->array() != nullptr &&
                                                                !list->array()->empty() &&
                                                                list->array()->front().text() != nullptr)
        program = *list->array()->front().text();
    loaded.insert_or_assign(*label->text(),
                            Plist::Dictionary{{"path", macPath(mac, plist)}, {"program", program}});
    writePlist(file, loaded);
    return 0;
}

int usageError() {
    std::cerr << usage << '\n';
    return 2;
}

// One launchctl at a time changes the records, so two running at once lose nothing.
class RecordsLock {
public:
    explicit RecordsLock(const Mac& mac)
        : fd_(::open((mac.records() / "launchd.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~RecordsLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    RecordsLock(const RecordsLock&) = delete;
    RecordsLock& operator=(const RecordsLock&) = delete;

private:
    int fd_;
};

struct Job {
    std::string folder; // macOS path, "~" for the user's home
    std::string label;
    std::string program; // empty: the first argument is the program
    std::vector<std::string> arguments;
    std::string laidOut; // the file it runs, when it is there
};

// clang-format off
const Job jobs[] = {
    {"~/Library/LaunchAgents", "com.example.sync", "",
     {"/Applications/Example.app/Contents/MacOS/ExampleSync", "--background"},
     "/Applications/Example.app/Contents/MacOS/ExampleSync"},
    {"~/Library/LaunchAgents", "com.example.updater",
     "/Applications/Example.app/Contents/Library/LaunchServices/ExampleUpdater", {},
     "/Applications/Example.app/Contents/Library/LaunchServices/ExampleUpdater"},
    {"~/Library/LaunchAgents", "com.example.gone", "",
     {"/Applications/Gone.app/Contents/MacOS/GoneHelper"}, ""},
    {"~/Library/LaunchAgents", "com.apple.example.agent", "/System/Library/CoreServices/ExampleAgent", {},
     ""},
    {"/Library/LaunchAgents", "com.example.agent", "",
     {"/bin/sh", "/Library/Application Support/Example/agent.sh"},
     "/Library/Application Support/Example/agent.sh"},
    {"/Library/LaunchDaemons", "com.example.helperd", "/Library/PrivilegedHelperTools/com.example.helperd", {},
     "/Library/PrivilegedHelperTools/com.example.helperd"},
    {"/Library/LaunchDaemons", "com.example.olddaemon", "/Library/PrivilegedHelperTools/com.example.olddaemon",
     {}, ""},
};
// clang-format on

// Writes the job's property list and the file it runs, and loads it in its domain.
void layOut(const Mac& mac, const Domain& gui, const Job& job) {
    const bool inHome = job.folder.starts_with("~");
    const fs::path plist =
        (inHome ? mac.home(mac.user()) / job.folder.substr(2) : mac.at(job.folder)) / (job.label + ".plist");
    Plist::Dictionary contents{{"Label", job.label}, {"RunAtLoad", true}};
    if (!job.program.empty()) contents.emplace("Program", job.program);
    if (!job.arguments.empty()) {
        Plist::Array arguments;
        for (const auto& argument : job.arguments) arguments.emplace_back(argument);
        contents.emplace("ProgramArguments", std::move(arguments));
    }
    // Both forms occur on a Mac.
    writePlist(plist, contents, inHome ? Plist::Format::binary : Plist::Format::xml);
    if (!job.laidOut.empty() && !fs::exists(mac.at(job.laidOut)))
        writeText(mac.at(job.laidOut), "#!/bin/sh\nexit 0\n", 0755);

    if (job.label.starts_with("com.apple.")) return;
    const Domain domain = job.folder == "/Library/LaunchDaemons" ? Domain{"system", ""} : gui;
    // A Mac made again keeps what it had loaded.
    if (readDictionary(loadedFile(mac, domain)).count(job.label) != 0) return;
    if (bootstrap(mac, domain, plist) != 0) throw std::runtime_error("can't load " + plist.string());
}

Domain guiOf(uid_t uid) {
    return Domain{"gui/" + std::to_string(uid), std::to_string(uid)};
}

} // namespace

void layOutBackgroundItems(const Mac& mac, uid_t uid) {
    for (const Job& job : jobs) layOut(mac, guiOf(uid), job);
}

void layOutManyBackgroundItems(const Mac& mac, uid_t uid, int count) {
    const std::string program = "/Applications/Many.app/Contents/MacOS/ManyHelper";
    for (int i = 1; i <= count; ++i) {
        std::string number = std::to_string(i);
        number.insert(0, number.size() < 4 ? 4 - number.size() : 0, '0');
        // One in thirty is a daemon for all users.
        const bool daemon = i % 30 == 0;
        layOut(mac, guiOf(uid),
               Job{daemon ? "/Library/LaunchDaemons" : "~/Library/LaunchAgents",
                   "com.example.many" + std::string(daemon ? "d." : ".") + number,
                   program,
                   {},
                   program});
    }
}

int launchctl(const Mac& mac, const std::vector<std::string>& arguments) {
    RecordsLock lock(mac);
    std::string line;
    for (const auto& word : arguments) line += (line.empty() ? "" : " ") + word;
    appendLine(mac.records() / "launchctl.log", line);

    if (arguments.empty()) return usageError();
    const std::string& command = arguments[0];
    if (arguments.size() == 2) {
        if (command == "print-disabled") {
            auto domain = parseDomain(arguments[1]);
            return domain ? printDisabled(mac, *domain) : usageError();
        }
        auto target = parseTarget(arguments[1]);
        if (!target) return usageError();
        if (command == "disable") return setDisabled(mac, *target, true);
        if (command == "enable") return setDisabled(mac, *target, false);
        if (command == "print") return print(mac, *target);
        if (command == "bootout") return bootout(mac, *target);
    } else if (arguments.size() == 3 && command == "bootstrap") {
        auto domain = parseDomain(arguments[1]);
        return domain ? bootstrap(mac, *domain, arguments[2]) : usageError();
    }
    return usageError();
}

} // namespace macsim
