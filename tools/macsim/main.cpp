// macsim: makes a simulated Mac and plays the parts of macOS the program relies on.
#include "Mac.hpp"
#include "Profiles.hpp"
#include "StandIns.hpp"

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const initUsage = "usage: macsim init DIR [--version X.Y[.Z]] [--user NAME]";
const char* const usage = "usage: macsim init|download|approve|remove-profile|dialog DIR [...]";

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

int runInit(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().starts_with("-")) return usageError(initUsage);
    macsim::InitOptions options;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (word == "--version" && hasValue && isVersion(arguments[i + 1])) {
            options.version = arguments[++i];
        } else if (word == "--user" && hasValue && !arguments[i + 1].empty()) {
            options.user = arguments[++i];
        } else {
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
    if (macsim::approve(macsim::Mac::open(arguments[0])) > 0) return 0;
    std::cerr << "macsim: no profile is waiting under Downloaded\n";
    return 1;
}

int runRemoveProfile(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.size() > 2)
        return usageError("usage: macsim remove-profile DIR [IDENTIFIER]");
    const std::string identifier = arguments.size() == 2 ? arguments[1] : "example.hushmark";
    if (macsim::removeProfile(macsim::Mac::open(arguments[0]), identifier)) return 0;
    std::cerr << "macsim: no profile " << identifier << " is installed\n";
    return 1;
}

int runDialog(const std::vector<std::string>& arguments) {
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
    const std::string command = arguments.front();
    arguments.erase(arguments.begin());
    try {
        if (command == "init") return runInit(arguments);
        if (command == "download") return runDownload(arguments);
        if (command == "approve") return runApprove(arguments);
        if (command == "remove-profile") return runRemoveProfile(arguments);
        if (command == "dialog") return runDialog(arguments);
    } catch (const std::exception& error) {
        std::cerr << "macsim: " << error.what() << '\n';
        return 1;
    }
    return usageError(usage);
}
