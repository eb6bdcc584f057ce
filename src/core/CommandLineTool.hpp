// The command link, for example /usr/local/bin/hushmark pointing at the application's executable.
#pragma once

#include <string>
#include <vector>

namespace hushmark::CommandLineTool {

/// The two script lines that make the link's folder and point the link at `linking`; anything at
/// `at` that is not a symbolic link is left alone and makes the script fail. The folders of the way are
/// looked at now: the lines act only in them as they really are, whatever is swapped for a link meanwhile.
std::vector<std::string> commands(const std::string& linking, const std::string& at);

} // namespace hushmark::CommandLineTool
