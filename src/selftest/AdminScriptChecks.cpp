/*
 * These checks run the scripts built for administrator steps through a plain shell and judge them
 * by exit status, output and what is left on disk. The first group shows that later steps run
 * after a failure while the whole still reports it. The second runs the command line tool's own
 * commands inside a temporary folder kept in the runner.
 */
#include "core/CommandLineTool.hpp"
#include "core/Shell.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "selftest/Families.hpp"

#include <filesystem>

namespace hushmark::selftest {

namespace fs = std::filesystem;

namespace {

// Scripts run with plain /bin/sh: no password is asked and nothing gets administrator rights.
Shell::Result runScript(const std::vector<std::string>& lines) {
    return Shell::run(platform::path("/bin/sh").string(), {"-c", Shell::adminScript(lines)});
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The space and the apostrophe are deliberate: a path quoted carelessly in the script would break
// at one or the other.
const std::string fakeApp = "/Applications/Hush Mark's.app/Contents/MacOS/Hushmark";

} // namespace

void adminScriptChecks(Runner& runner) {
    {
        auto result = runScript({"false", "echo second"});
        runner.check(result.status != 0 && contains(result.output, "second"),
                     "one failed administrator step doesn't skip the rest");
    }
    {
        // A bare exit would end a shell that ran the steps one after another in itself, so this is
        // a harder case than a failing command.
        auto result = runScript({"exit 3", "echo after-exit"});
        runner.check(result.status != 0 && contains(result.output, "after-exit"),
                     "a step that exits doesn't stop the rest");
    }

    runner.cliFolder = runner.temporaryPath("cli");
    {
        const fs::path link = *runner.cliFolder / "bin/hushmark";
        const auto lines = CommandLineTool::commands(fakeApp, link.string());
        // The same commands run twice, so the second run meets the link made by the first and must
        // still succeed and leave it pointing at the app.
        const int first = runScript(lines).status;
        const int second = runScript(lines).status;
        std::error_code error;
        const fs::path destination = fs::read_symlink(link, error);
        runner.check(first == 0 && second == 0 && !error && destination.string() == fakeApp,
                     "the command line tool links to the app, even from a path with spaces and quotes");
    }
    {
        const fs::path other = *runner.cliFolder / "bin/other";
        platform::writeFileAtomically(other, "keep");
        auto result = runScript(CommandLineTool::commands(fakeApp, other.string()));
        // All three parts matter: the refusal is reported as a failure, the reason is given, and
        // the file still holds its original bytes.
        runner.check(result.status != 0 && contains(result.output, "isn't a link") &&
                         platform::readFile(other) == std::optional<std::string>("keep"),
                     "the command line tool never replaces a file that isn't a link");
    }

    runner.check(runScript({"true", "true"}).status == 0, "administrator steps succeed together");
}

} // namespace hushmark::selftest
