/*
 * Runs the families of self-test checks one after another on a shared Runner, which prints a line
 * per check and counts those that didn't hold. selfTest() builds the Runner on standard output and
 * hands it to run(), which calls each family and then finish(), whose result is true when the
 * count is still zero. Families leave the paths of their temporary items in the Runner's optional
 * fields, so finish() has to come last. StandardErrorCapture swaps the descriptor behind standard
 * error for a temporary file, and checkQuietly() uses it to hold expected warnings back.
 */
#include "cli/Term.hpp"
#include "core/Engine.hpp"
#include "core/Failure.hpp"
#include "platform/Paths.hpp"
#include "platform/Random.hpp"
#include "selftest/Families.hpp"

#include <exception>
#include <iostream>
#include <unistd.h>

namespace hushmark {

namespace selftest {

namespace fs = std::filesystem;

Runner::Runner(std::ostream& out, bool color) : out_(out), color_(color) {}

void Runner::check(bool held, std::string_view message) {
    const char* word = held ? "pass " : "FAIL ";
    out_ << Term::styled(word, held ? Term::Style::green : Term::Style::red, color_) << message << '\n';
    out_.flush();
    if (!held) ++failures_;
}

void Runner::checkQuietly(const std::function<bool()>& steps, std::string_view message) {
    bool held = false;
    std::string warnings;
    {
        // The block ends the capture before the result is reported. Both paths call release()
        // themselves, so the destructor's second call finds file_ null and returns at once.
        StandardErrorCapture capture;
        try {
            held = steps();
        } catch (...) {
            std::cerr << capture.release();
            throw;
        }
        warnings = capture.release();
    }
    check(held, message);
    if (!held) std::cerr << warnings << std::flush;
}

void Runner::guarded(std::string_view prefix, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        check(false, std::string(prefix) + error.what());
    } catch (...) {
        check(false, std::string(prefix) + "unknown error");
    }
}

bool Runner::throwsFailure(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Failure&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

Shell::Result Runner::runSelf(const std::vector<std::string>& arguments) {
    // Looked up on the first call and kept for later ones.
    if (!executable_) executable_ = platform::executablePath();
    return Shell::run(executable_->string(), arguments);
}

fs::path Runner::temporaryPath(std::string_view purpose, std::string_view suffix) {
    // Asked only when the platform has no folder: the throwing form would end the run where TMPDIR
    // names a folder that is gone.
    fs::path folder;
    if (auto own = platform::temporaryFolder()) {
        folder = *own;
    } else {
        std::error_code error;
        folder = fs::temp_directory_path(error);
        if (error) folder = "/tmp";
    }
    return folder / ("hushmark-" + std::string(purpose) + "-" + platform::newUUID() + std::string(suffix));
}

bool Runner::finish() {
    if (failures_ > 0)
        out_ << Term::styled(std::to_string(failures_) + " failed", Term::Style::red, color_) << '\n';
    else
        out_ << Term::styled("all checks passed", Term::Style::green, color_) << '\n';
    out_.flush();

    std::error_code ignored;
    if (cliFolder) fs::remove_all(*cliFolder, ignored);
    if (lockedFolder) {
        // The owner's rights come back first, because remove_all can't list or empty a folder that
        // denies them.
        fs::permissions(*lockedFolder, fs::perms::owner_all, fs::perm_options::replace, ignored);
        fs::remove_all(*lockedFolder, ignored);
    }
    if (exportPath) fs::remove_all(*exportPath, ignored);
    return failures_ == 0;
}

StandardErrorCapture::StandardErrorCapture() {
    // Text buffered before the capture goes out first, or it would land in the holding file.
    std::cerr.flush();
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr) return;
    saved_ = ::dup(STDERR_FILENO);
    // If either call fails, the lines below undo what was done and leave file_ null, which
    // release() reads as nothing to put back.
    if (saved_ >= 0 && ::dup2(::fileno(file_), STDERR_FILENO) >= 0) return;
    if (saved_ >= 0) ::close(saved_);
    saved_ = -1;
    std::fclose(file_);
    file_ = nullptr;
}

StandardErrorCapture::~StandardErrorCapture() {
    release();
}

std::string StandardErrorCapture::release() {
    if (file_ == nullptr) return "";
    // Flushed while the descriptor still points at the file; after the dup2 below, buffered text
    // would reach the real standard error.
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
    std::string text;
    // The duplicated descriptor shares its offset with file_, so after the writes it stands at the
    // end and reading has to start over.
    std::rewind(file_);
    char buffer[4096];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, count);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

// The journal checks never touch the user's journal: they get a folder of their own, which goes when
// they end. The blocked state they leave is cleared, not restored.
void inTestJournalFolder(Runner& runner, const Family& family) {
    runner.testJournalFolder = runner.temporaryPath("selftest");
    // Read before setFolder() replaces it, since Restore needs the earlier folder.
    runner.savedJournalFolder = Engine::folder();
    std::error_code ignored;
    fs::create_directories(*runner.testJournalFolder, ignored);
    Engine::setFolder(*runner.testJournalFolder);
    // Put back in every case, also when the family throws.
    struct Restore {
        Runner& runner;
        ~Restore() {
            std::error_code ignored;
            fs::remove_all(*runner.testJournalFolder, ignored);
            Engine::setFolder(*runner.savedJournalFolder);
            Engine::setJournalBlocked(std::nullopt);
        }
    } restore{runner};
    family(runner);
}

// The list is built once, on the first call. The journal family has to stay ahead of
// musicLaunchChecks, because inTestJournalFolder() is what sets the testJournalFolder path used
// again there.
const std::vector<Family>& families() {
    static const std::vector<Family> all{
        commandLineChecks,
        catalogChecks,
        assetServiceChecks,
        sizeChecks,
        removalReportingChecks,
        macProfileChecks,
        mobileProfileChecks,
        [](Runner& runner) {
            tweakTableChecks(runner);
            tweakProfileChecks(runner);
        },
        [](Runner& runner) { backgroundItemChecks(runner); },
        adminScriptChecks,
        versionChecks,
        terminalChecks,
        diskSpaceChecks,
        backgroundWarningChecks,
        reviewSizeChecks,
        [](Runner& runner) { inTestJournalFolder(runner, [](Runner& r) { journalChecks(r); }); },
        musicLaunchChecks,
        [](Runner& runner) {
            partialTweakPlanChecks(runner);
            partialTweakSwitchChecks(runner);
        },
        [](Runner& runner) { pendingUpdateChecks(runner); },
    };
    return all;
}

bool run(Runner& runner, const std::vector<Family>& list) {
    for (const auto& family : list) family(runner);
    return runner.finish();
}

std::string withoutColor(std::string_view text) {
    // Drops every ESC "[" digits-and-semicolons "m".
    std::string result;
    // For "\x1b[31mx\x1b[0m", `end` runs from 2 to the "m" at 4, `at` jumps to 5, "x" is copied
    // and the second code is skipped, leaving "x". A sequence without its "m" is copied as it
    // stands.
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
            size_t end = at + 2;
            while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
            if (end < text.size() && text[end] == 'm') {
                at = end + 1;
                continue;
            }
        }
        result += text[at++];
    }
    return result;
}

} // namespace selftest

bool selfTest() {
    selftest::Runner runner(std::cout, Term::color());
    return selftest::run(runner, selftest::families());
}

} // namespace hushmark
