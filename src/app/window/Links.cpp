/*
 * Builds the project's page addresses on one base, the repository address made from the owner and
 * name in Updates, and passes https addresses to the platform to open.
 */
#include "app/window/Links.hpp"

#include "core/Updates.hpp"
#include "platform/Workspace.hpp"

namespace hushmark::window::links {

const std::string& repository() {
    // Built on the first call and kept until the process exits, so callers may hold the returned
    // reference.
    static const std::string address =
        "https://github.com/" + std::string(Updates::owner) + "/" + std::string(Updates::repository);
    return address;
}

const std::string& newIssue() {
    static const std::string address = repository() + "/issues/new/choose";
    return address;
}

const std::string& readme() {
    static const std::string address = repository() + "#readme";
    return address;
}

const std::string& heldBackUpdate() {
    static const std::string address = repository() + "/issues/1";
    return address;
}

const std::string& sponsor() {
    return platform::workspace::sponsorPage;
}

bool open(const std::string& address) {
    // Only pages of the web: an address is never a file or a program to start.
    if (!address.starts_with("https://")) return false;
    return platform::workspace::openAddress(address);
}

} // namespace hushmark::window::links
