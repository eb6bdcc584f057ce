#include "cli/Dispatch.hpp"
#include "selftest/Families.hpp"

#include <filesystem>

namespace hushmark::selftest {

namespace {

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

} // namespace

void commandLineChecks(Runner& runner) {
    runner.check(unknownOption({"Hushmark.mobileconfig", "--bogus"}) ==
                         std::optional<std::string>("--bogus") &&
                     !unknownOption({"Hushmark.mobileconfig", "analytics"}),
                 "export distinguishes unknown options from tweak names");

    runner.exportPath = runner.temporaryPath("export-selftest", ".mobileconfig");
    {
        auto result = runner.runSelf({"export", runner.exportPath->string(), "--bogus"});
        std::error_code error;
        const bool written = std::filesystem::symlink_status(*runner.exportPath, error).type() !=
                             std::filesystem::file_type::not_found;
        runner.check(result.status != 0 &&
                         contains(withoutColor(result.output), "error: unknown option --bogus") && !written,
                     "export rejects unknown options without writing a profile");
    }

    runner.check(unknownCommandMessage("stauts") == "unknown command \"stauts\". Did you mean \"status\"?" &&
                     unknownCommandMessage("xyzzy") == "unknown command \"xyzzy\"",
                 "an unknown command names the typo and only suggests a close match");

    {
        auto result = runner.runSelf({"stauts"});
        const std::string text = withoutColor(result.output);
        runner.check(result.status == 1 && contains(text, "error: unknown command \"stauts\"") &&
                         contains(text, "Did you mean \"status\"?"),
                     "an unknown command fails naming the typo instead of printing bare usage");
    }
}

} // namespace hushmark::selftest
