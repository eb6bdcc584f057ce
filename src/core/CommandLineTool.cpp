#include "core/CommandLineTool.hpp"

#include "core/Shell.hpp"
#include "platform/Paths.hpp"

#include <filesystem>

namespace hushmark::CommandLineTool {

std::vector<std::string> commands(const std::string& linking, const std::string& at) {
    using Shell::quote;
    const std::string folder = std::filesystem::path(at).parent_path().string();
    const std::string link = quote(at);
    return {
        "mkdir -p " + quote(folder),
        "if [ -e " + link + " ] && [ ! -L " + link + " ]; then echo " +
            quote(platform::shown(at) + " isn't a link, so it was left alone") + " >&2; exit 1; fi; " +
            "ln -sfn " + quote(linking) + " " + link,
    };
}

} // namespace hushmark::CommandLineTool
