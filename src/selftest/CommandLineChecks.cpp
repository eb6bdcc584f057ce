/*
 * The command line is tested at two levels: the parsing and message functions are called directly,
 * and the program is then run as a child to see its exit status and output. Text meant for people
 * has its colour codes removed before it is compared, while JSON is parsed untouched. The export
 * path is kept in the runner and must still be unused after the rejected export.
 */
#include "cli/Dispatch.hpp"
#include "core/Catalog.hpp"
#include "platform/Text.hpp"
#include "selftest/Families.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

namespace hushmark::selftest {

namespace {

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

} // namespace

void commandLineChecks(Runner& runner) {
    // The leading dashes make the difference: "--bogus" is returned as the unknown option, while
    // "analytics" passes through as a name.
    runner.check(unknownOption({"Hushmark.mobileconfig", "--bogus"}) ==
                         std::optional<std::string>("--bogus") &&
                     !unknownOption({"Hushmark.mobileconfig", "analytics"}),
                 "export distinguishes unknown options from tweak names");

    runner.exportPath = runner.temporaryPath("export-selftest", ".mobileconfig");
    {
        auto result = runner.runSelf({"export", runner.exportPath->string(), "--bogus"});
        std::error_code error;
        // symlink_status doesn't follow links, so even a dangling link at the path would count as
        // something written.
        const bool written = std::filesystem::symlink_status(*runner.exportPath, error).type() !=
                             std::filesystem::file_type::not_found;
        runner.check(result.status != 0 &&
                         contains(withoutColor(result.output), "error: unknown option --bogus") && !written,
                     "export rejects unknown options without writing a profile");
    }

    {
        // The JSON is read as it came: colour codes in it would be a fault.
        auto result = runner.runSelf({"features", "--json"});
        // The last argument turns exceptions off, so malformed output gives a discarded value,
        // which is not an array and fails the next test.
        auto parsed = nlohmann::json::parse(result.output, nullptr, false);
        bool objectsOfTexts = parsed.is_array();
        if (objectsOfTexts)
            for (const auto& item : parsed) {
                objectsOfTexts = objectsOfTexts && item.is_object();
                if (objectsOfTexts)
                    for (const auto& [key, value] : item.items())
                        objectsOfTexts = objectsOfTexts && value.is_string();
            }
        // The loop below reads ids as strings, which would throw on another type. Swapping output
        // of the wrong shape for an empty array leaves it nothing to read.
        if (!objectsOfTexts) parsed = nlohmann::json::array();
        const auto available = Catalog::availableFeatures();
        std::set<std::string> ids, expected;
        bool twoKeys = true;
        for (const auto& item : parsed) {
            twoKeys = twoKeys && item.size() == 2 && item.contains("id") && item.contains("title");
            if (item.contains("id")) ids.insert(item["id"].get<std::string>());
        }
        for (const auto& feature : available) expected.insert(feature.id);
        // The sizes are compared as well as the id sets, because a feature listed twice would
        // vanish in the set but still make the array one longer.
        runner.check(result.status == 0 && parsed.size() == available.size() && twoKeys && ids == expected,
                     "features --json lists each feature's id and title for scripts");
    }

    // "stauts" is "status" with two letters swapped and is close enough for a suggestion; "xyzzy"
    // resembles no command, so its message must end after the name.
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

    {
        auto result = runner.runSelf({"background", "of"});
        // The trimmed output is compared whole rather than searched, so a list of items printed
        // beside the error would fail the check.
        runner.check(result.status == 1 && platform::trimSpacesAndNewlines(withoutColor(result.output)) ==
                                               "error: unknown action \"of\", use off or on",
                     "background fails on an unknown action instead of listing items");
    }
}

} // namespace hushmark::selftest
