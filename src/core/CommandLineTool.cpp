#include "core/CommandLineTool.hpp"

#include "core/Shell.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <filesystem>

namespace hushmark::CommandLineTool {

namespace fs = std::filesystem;

namespace {

// The script command that enters the folder `path` names (from the folder the script is in, or from
// the top) and fails unless it is the real folder `real`: one swapped for a link leads elsewhere.
std::string enter(const std::string& path, const std::string& real) {
    return "cd -P -- " + Shell::quote(path) + " 2>/dev/null && [ \"$(pwd -P)\" = " + Shell::quote(real) +
           " ] || { echo " +
           Shell::quote(platform::visible(platform::shown(real)) +
                        " changed after it was looked at, so it was left alone") +
           " >&2; exit 1; }";
}

} // namespace

std::vector<std::string> commands(const std::string& linking, const std::string& at) {
    using Shell::quote;
    const fs::path path = fs::path(at).lexically_normal();
    // The deepest folder of the way that is there now, by its real path (a link there now is the user's
    // own), and the folders to make in it.
    fs::path existing = path.parent_path();
    std::vector<std::string> missing;
    std::error_code error;
    while (existing.has_relative_path() && !fs::is_directory(existing, error)) {
        missing.insert(missing.begin(), existing.filename().string());
        existing = existing.parent_path();
    }
    std::string folder = fs::canonical(existing, error).string();
    if (error) folder = existing.string();

    // Each folder is entered and checked before the next is made in it, and the link is made by its bare
    // name in the last, so no folder of the way swapped for a link takes them anywhere else.
    std::string make = missing.empty() ? "true" : enter(folder, folder);
    for (const auto& part : missing) {
        const std::string name = "./" + quote(part);
        folder = (fs::path(folder) / part).string();
        make += "; [ -d " + name + " ] && [ ! -L " + name + " ] || mkdir -- " + name + " || exit 1; " +
                enter("./" + part, folder);
    }
    const std::string link = "./" + quote(path.filename().string());
    return {
        make,
        enter(folder, folder) + "; if [ -e " + link + " ] && [ ! -L " + link + " ]; then echo " +
            quote(platform::shown(at) + " isn't a link, so it was left alone") +
            " >&2; exit 1; fi; ln -sfn -- " + quote(linking) + " " + link,
    };
}

} // namespace hushmark::CommandLineTool
