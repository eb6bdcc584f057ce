// macsim: makes a simulated Mac and plays the parts of macOS the program relies on.
#include "Assets.hpp"
#include "Mac.hpp"
#include "Profiles.hpp"
#include "StandIns.hpp"
#include "SystemSettings.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const initUsage =
    "usage: macsim init DIR [--version X.Y[.Z]] [--user NAME] [--time-scale N] "
    "[--models all|none|SET,...] [--model-bytes N] [--model-files N] [--no-asset-framework] "
    "[--updates macos,current,tools,malformed] [--auto] [--background] [--background-items N] [--storage] "
    "[--build-files N] [--cache-files N]";
const char* const usage =
    "usage: macsim init|download|approve|remove-profile|auto|dialog|asset|asset-service DIR [...]";

// Status 2 marks a wrong call, as opposed to 1 for a command that was understood but failed.
int usageError(const std::string& line) {
    std::cerr << line << '\n';
    return 2;
}

bool isVersion(const std::string& text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    int dots = 0;
    for (char c : text) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots >= 1 && dots <= 2 && text.find("..") == std::string::npos;
}

// The whole text has to be the number: for 12x, from_chars stops at the x and `end` falls short.
// Zero, negative and overflowing values are refused too. `number` may have been changed even when
// this returns false, so use it only after true.
bool positive(const std::string& text, std::int64_t& number) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number > 0;
}

// Reads all the options before anything is created, so a mistake in the last one leaves no
// half-made Mac behind.
int runInit(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().starts_with("-")) return usageError(initUsage);
    macsim::InitOptions options;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Tested ahead of each look at arguments[i + 1], which would otherwise run past the end
        // when an option comes last without its value.
        const bool hasValue = i + 1 < arguments.size();
        std::int64_t number = 0;
        if (word == "--version" && hasValue && isVersion(arguments[i + 1])) {
            // Moving `i` here consumes the value, so the loop doesn't take it for an option.
            options.version = arguments[++i];
        } else if (word == "--user" && hasValue && !arguments[i + 1].empty()) {
            options.user = arguments[++i];
        } else if (word == "--time-scale" && hasValue && positive(arguments[i + 1], number)) {
            options.timeScale = static_cast<double>(number);
            ++i;
        } else if (word == "--models" && hasValue) {
            // "none" stores an empty list, whereas "all" leaves `sets` at its default; the two
            // must stay distinct. Other values are split at the commas, and the names aren't
            // checked here.
            const std::string value = arguments[++i];
            if (value == "none")
                options.models.sets = std::vector<std::string>{};
            else if (value != "all")
                options.models.sets = hushmark::platform::split(value, ',');
        } else if (word == "--model-bytes" && hasValue && positive(arguments[i + 1], number)) {
            options.models.bytes = number;
            ++i;
        } else if (word == "--model-files" && hasValue && positive(arguments[i + 1], number)) {
            // Capped while still 64 bits wide, so the cast to int can't overflow: 5000000000
            // becomes 100000.
            options.models.files = static_cast<int>(std::min<std::int64_t>(number, 100000));
            ++i;
        } else if ((word == "--build-files" || word == "--cache-files") && hasValue &&
                   positive(arguments[i + 1], number)) {
            // The same cap before narrowing, with a higher limit; the option's name then picks
            // which of the two counts is set.
            const int files = static_cast<int>(std::min<std::int64_t>(number, 10000000));
            (word == "--build-files" ? options.buildFiles : options.cacheFiles) = files;
            ++i;
        } else if (word == "--updates" && hasValue) {
            options.updates = hushmark::platform::split(arguments[++i], ',');
        } else if (word == "--auto") {
            options.autoMode = true;
        } else if (word == "--background") {
            options.background = true;
        } else if (word == "--background-items" && hasValue && positive(arguments[i + 1], number)) {
            options.backgroundItems = static_cast<int>(std::min<std::int64_t>(number, 9999));
            ++i;
        } else if (word == "--storage") {
            options.diskSpace = true;
        } else if (word == "--no-asset-framework") {
            options.models.framework = false;
        } else {
            // Also reached by a known option whose value is missing or invalid, since its
            // condition above fails and no other branch matches.
            return usageError(initUsage);
        }
    }
    macsim::init(arguments.front(), options);
    return 0;
}

int runDownload(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) return usageError("usage: macsim download DIR FILE");
    macsim::download(macsim::Mac::open(arguments[0]), arguments[1]);
    return 0;
}

int runApprove(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return usageError("usage: macsim approve DIR");
    // approve returns how many profiles it installed, so zero is reported as a failure with status
    // 1.
    if (macsim::approve(macsim::Mac::open(arguments[0])) > 0) return 0;
    std::cerr << "macsim: no profile is waiting under Downloaded\n";
    return 1;
}

int runRemoveProfile(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.size() > 2)
        return usageError("usage: macsim remove-profile DIR [IDENTIFIER]");
    // The default is the identifier that systemSettings removes in auto mode; change both
    // together.
    const std::string identifier = arguments.size() == 2 ? arguments[1] : "example.hushmark";
    if (macsim::removeProfile(macsim::Mac::open(arguments[0]), identifier)) return 0;
    std::cerr << "macsim: no profile " << identifier << " is installed\n";
    return 1;
}

int runAuto(const std::vector<std::string>& arguments) {
    // Checked strictly, because below anything but "on" would count as off.
    if (arguments.size() != 2 || (arguments[1] != "on" && arguments[1] != "off"))
        return usageError("usage: macsim auto DIR on|off");
    macsim::setAuto(macsim::Mac::open(arguments[0]), arguments[1] == "on");
    return 0;
}

int runAsset(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return usageError("usage: macsim asset DIR SET OPTION...");
    // The words after the set go on as they are; assetCommand interprets them and its result
    // becomes the exit status.
    return macsim::assetCommand(macsim::Mac::open(arguments[0]), arguments[1],
                                std::vector<std::string>(arguments.begin() + 2, arguments.end()));
}

int runAssetService(const std::vector<std::string>& arguments) {
    // Takes no set, so the options start right after the folder.
    if (arguments.empty()) return usageError("usage: macsim asset-service DIR OPTION...");
    return macsim::assetServiceCommand(macsim::Mac::open(arguments[0]),
                                       std::vector<std::string>(arguments.begin() + 1, arguments.end()));
}

int runDialog(const std::vector<std::string>& arguments) {
    // Both words are checked here, as setDialog only learns whether it was "cancel".
    if (arguments.size() != 2 || (arguments[1] != "cancel" && arguments[1] != "allow"))
        return usageError("usage: macsim dialog DIR cancel|allow");
    macsim::setDialog(macsim::Mac::open(arguments[0]), arguments[1] == "cancel");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (argc > 0)
        if (auto status = macsim::standIn(argv[0], arguments)) return *status;
    if (arguments.empty()) return usageError(usage);
    // A copy, because the erase below shifts the remaining strings and would change what a
    // reference points to.
    const std::string command = arguments.front();
    arguments.erase(arguments.begin());
    // Turns exceptions from the commands, such as a Mac that can't be opened, into a message and
    // status 1. standIn catches its own, under the name it was called by.
    try {
        if (command == "init") return runInit(arguments);
        if (command == "download") return runDownload(arguments);
        if (command == "approve") return runApprove(arguments);
        if (command == "remove-profile") return runRemoveProfile(arguments);
        if (command == "auto") return runAuto(arguments);
        if (command == "asset") return runAsset(arguments);
        if (command == "asset-service") return runAssetService(arguments);
        if (command == "dialog") return runDialog(arguments);
    } catch (const std::exception& error) {
        std::cerr << "macsim: " << error.what() << '\n';
        return 1;
    }
    // Reached only when no command matched.
    return usageError(usage);
}
