// The built-in self-test: named checks of the program's own logic, one line each.
#pragma once

#include "core/Shell.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark {

namespace selftest {

/// One run: where check lines go, whether they are coloured, the shared failure count, and the
/// temporary items that are removed when the run ends.
class Runner {
public:
    Runner(std::ostream& out, bool color);

    /// Writes "pass " or "FAIL " and the message; a check that didn't hold adds one failure.
    void check(bool held, std::string_view message);

    /// A check whose steps make the core warn on purpose (a test journal it can't read): what they write
    /// to standard error is kept back, and passed on only when the check fails, where it may tell why.
    void checkQuietly(const std::function<bool()>& steps, std::string_view message);

    /// Runs `body`; an error it throws ends the family with one failing line, `prefix` and its text.
    void guarded(std::string_view prefix, const std::function<void()>& body);

    /// Whether the operation throws the program's `Failure`; any other outcome is false.
    static bool throwsFailure(const std::function<void()>& operation);

    /// Runs the program's own executable; the output is returned as it came.
    Shell::Result runSelf(const std::vector<std::string>& arguments);

    /// A path "hushmark-<purpose>-<UUID><suffix>" in the user's temporary folder; nothing is created.
    std::filesystem::path temporaryPath(std::string_view purpose, std::string_view suffix = "");

    std::int64_t failures() const { return failures_; }

    /// Writes the closing line, removes the temporary items and says whether every check held.
    bool finish();

    // Items removed at the end of the run, whether or not they were ever created.
    std::optional<std::filesystem::path> exportPath;
    std::optional<std::filesystem::path> lockedFolder;
    std::optional<std::filesystem::path> cliFolder;

    // The journal checks' folder (the Music launch checks use the same path again) and the journal
    // folder it stood in for.
    std::optional<std::filesystem::path> testJournalFolder;
    std::optional<std::filesystem::path> savedJournalFolder;

private:
    std::ostream& out_;
    bool color_;
    std::int64_t failures_ = 0;
    std::optional<std::filesystem::path> executable_;
};

/// Holds back what is written to standard error, by anyone, while it lives; works on the descriptor, so
/// it doesn't matter how the writer writes. Where no holding file can be had, nothing is held back.
class StandardErrorCapture {
public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    /// Puts standard error back and hands over what was held back.
    std::string release();

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

using Family = std::function<void(Runner&)>;

/// Every family in the order the run takes them.
const std::vector<Family>& families();

/// Runs `family` with the journal in a fresh test folder (`Runner::testJournalFolder`), then removes the
/// folder, puts the earlier journal folder back and clears the journal-blocked state.
void inTestJournalFolder(Runner& runner, const Family& family);

/// Runs the families one after another and finishes the run.
bool run(Runner& runner, const std::vector<Family>& families);

/// `text` without ANSI colour and style codes.
std::string withoutColor(std::string_view text);

} // namespace selftest

/// Runs every check on standard output; true when none failed.
bool selfTest();

} // namespace hushmark
