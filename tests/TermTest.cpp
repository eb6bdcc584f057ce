#include "cli/Term.hpp"

#include "Run.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace hushmark;

TEST(Term, ColourRule) {
    struct Case {
        std::map<std::string, std::string> env;
        bool tty;
        bool color;
    };
    const Case table[] = {
        {{}, true, true},
        {{}, false, false},
        {{{"NO_COLOR", ""}, {"CLICOLOR_FORCE", "1"}}, true, false},
        {{{"NO_COLOR", "0"}}, true, false},
        {{{"CLICOLOR_FORCE", "0"}}, true, false},
        {{{"CLICOLOR_FORCE", "1"}}, false, true},
        {{{"CLICOLOR_FORCE", ""}}, false, true},
        {{{"CLICOLOR_FORCE", "no"}}, false, true},
        {{{"TERM", "dumb"}}, true, true},
    };
    for (const auto& c : table) EXPECT_EQ(Term::colorEnabled(c.env, c.tty), c.color);
}

TEST(Term, SizesInDecimalUnits) {
    const std::pair<std::int64_t, const char*> table[] = {
        {0, "0 MB"},
        {-5, "0 MB"},
        {1, "1 MB"},
        {499'999, "1 MB"},
        {5'000'000, "5 MB"},
        {999'499'999, "999 MB"},
        {999'500'000, "1.0 GB"},
        {1'234'567'890, "1.2 GB"},
        {INT64_MAX, "9223372036.9 GB"},
    };
    for (const auto& [bytes, text] : table) EXPECT_EQ(Term::size(bytes), text) << bytes;
}

TEST(Term, SizesIgnoreTheLocale) {
    for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr) continue;
        EXPECT_EQ(Term::size(1'234'567'890), "1.2 GB") << locale;
    }
    std::setlocale(LC_ALL, "C");
}

TEST(Term, PadCountsCharacters) {
    EXPECT_EQ(Term::pad("abc", 5), "abc  ");
    EXPECT_EQ(Term::pad("abcdef", 3), "abcdef ");
    EXPECT_EQ(Term::pad("abc", 3), "abc ");
    EXPECT_EQ(Term::pad("\xe2\x9c\x93 ok", 6), "\xe2\x9c\x93 ok  ");
    EXPECT_EQ(Term::pad("e\xcc\x81t\xc3\xa9", 5), "e\xcc\x81t\xc3\xa9  ");
}

TEST(Term, AskAcceptsOnlyYes) {
    const std::pair<const char*, bool> table[] = {
        {"y\n", true},   {"Y\n", true},           {"yes\n", true}, {"  YES\n", true}, {"yes \t\n", true},
        {"ye\n", false}, {"yes please\n", false}, {"\n", false},   {"", false},       {"no\n", false},
        {"y", true},
    };
    for (const auto& [input, expected] : table) {
        std::istringstream in(input);
        std::ostringstream out;
        auto* oldIn = std::cin.rdbuf(in.rdbuf());
        auto* oldOut = std::cout.rdbuf(out.rdbuf());
        const bool answer = Term::ask("Go on?");
        std::cin.rdbuf(oldIn);
        std::cout.rdbuf(oldOut);
        std::cin.clear();
        EXPECT_EQ(answer, expected) << '"' << input << '"';
        // At end of input nobody typed the line break that ends the question's line.
        const bool ended = !std::string_view(input).ends_with('\n');
        EXPECT_EQ(out.str(), ended ? "Go on? [y/N] \n" : "Go on? [y/N] ") << '"' << input << '"';
    }
}

TEST(Term, EachStreamDecidesItsOwnColour) {
    testing_support::SimulatedMac mac;
    // Standard output piped, standard error on a terminal: only the error prefix is red.
    int master = -1;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        dup2(out[1], 1);
        setenv("HUSHMARK_MAC_ROOT", mac.root().c_str(), 1);
        unsetenv("NO_COLOR");
        unsetenv("CLICOLOR_FORCE");
        execl(testing_support::hushmark().c_str(), "hushmark", "stauts", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string terminal;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        terminal.append(buffer, static_cast<size_t>(n));
    std::string piped;
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        piped.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(terminal.rfind("\x1b[31merror: \x1b[0munknown command", 0), 0u) << terminal;
    EXPECT_EQ(piped, "");

    // Forced colour reaches a piped standard error; NO_COLOR beats it.
    testing_support::RunOptions forced;
    forced.env["CLICOLOR_FORCE"] = "1";
    EXPECT_EQ(mac.hushmark({"stauts"}, forced).err.rfind("\x1b[31merror: \x1b[0m", 0), 0u);
    forced.env["NO_COLOR"] = "";
    EXPECT_EQ(mac.hushmark({"stauts"}, forced).err.rfind("error: ", 0), 0u);
}

TEST(Term, AnArgumentIsShownVisibleAndShort) {
    const std::string ellipsis = "\xe2\x80\xa6";
    const std::pair<std::string, std::string> table[] = {
        {"", ""},
        {"status", "status"},
        {std::string(80, 'a'), std::string(80, 'a')},
        {std::string(81, 'a'), std::string(80, 'a') + ellipsis},
        {"a\nb\x1b[2J", "a\\x0ab\\x1b[2J"},
        // Never cut inside a control character's visible form.
        {std::string(78, 'a') + "\n", std::string(78, 'a') + ellipsis},
        {"\xc2\x85x", "\\x85x"},
        // Counted in user-perceived characters: a two-byte letter, a letter with its combining mark.
        {[] {
             std::string text;
             for (int i = 0; i < 90; ++i) text += "e\xcc\x81";
             return text;
         }(),
         [&] {
             std::string text;
             for (int i = 0; i < 80; ++i) text += "e\xcc\x81";
             return text + ellipsis;
         }()},
        // One character that carries ten thousand marks is still one line's worth.
        {"a" +
             [] {
                 std::string text = "e";
                 for (int i = 0; i < 10000; ++i) text += "\xcc\x81";
                 return text;
             }(),
         "a" + ellipsis},
        {"st\xc3\xa4tus", "st\xc3\xa4tus"},
        {"\xff", "\xef\xbf\xbd"},
    };
    for (const auto& [argument, shown] : table) EXPECT_EQ(Term::shown(argument), shown) << argument;
    EXPECT_EQ(Term::quoted(""), "\"\"");
    EXPECT_EQ(Term::quoted("a\nb"), "\"a\\x0ab\"");
    // Bare, unless nothing of it would be seen.
    for (const auto& [argument, named] : std::initializer_list<std::pair<std::string, std::string>>{
             {"-y", "-y"}, {"", "\"\""}, {" \xc2\xa0 ", "\" \xc2\xa0 \""}, {"\n", "\\x0a"}, {" a ", " a "}})
        EXPECT_EQ(Term::named(argument), named) << argument;
}

TEST(Term, ASpinnerFrameFitsTheTerminal) {
    const std::string label = "waiting for you in System Settings";
    const std::string accented = "de\xcc\x81ja\xcc\x80 vu"; // "déjà vu" with combining marks
    const struct {
        unsigned pass;
        std::string label;
        std::optional<int> columns;
        std::optional<std::string> frame;
    } table[] = {
        {0, label, 80, "\xe2\xa0\x8b waiting for you in System Settings"},
        {11, label, 80, "\xe2\xa0\x99 waiting for you in System Settings"},
        // Two blanks before it and the last column free: 17 of 20 columns.
        {0, label, 20, "\xe2\xa0\x8b waiting for yo\xe2\x80\xa6"},
        {0, label, 39, "\xe2\xa0\x8b waiting for you in System Settings"},
        {0, label, 38, "\xe2\xa0\x8b waiting for you in System Settin\xe2\x80\xa6"},
        {0, label, 6, "\xe2\xa0\x8b \xe2\x80\xa6"},
        {0, label, 5, "\xe2\xa0\x8b"},
        {0, label, 4, "\xe2\xa0\x8b"},
        {0, label, 3, std::nullopt},
        {0, label, 0, std::nullopt},
        {0, label, std::nullopt, std::nullopt},
        {2, accented, 12, "\xe2\xa0\xb9 " + accented},
        {2, accented, 10, "\xe2\xa0\xb9 de\xcc\x81ja\xcc\x80\xe2\x80\xa6"},
    };
    for (const auto& c : table)
        EXPECT_EQ(Term::spinnerFrame(c.pass, c.label, c.columns), c.frame)
            << c.label << " in " << c.columns.value_or(-1);
}

namespace {

// The exit status of `body` run in a child process of its own, whose output goes nowhere.
int inChild(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, 1);
        dup2(nowhere, 2);
        close(nowhere);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr const char* failingVariable = "HUSHMARK_TEST_FAIL";

} // namespace

// The test below, in a process of its own: the fatal exit ends the process as the program's does, and
// a fork of this one would end with the threads of other tests it doesn't have. On its own it has
// nothing to do.
TEST(TermFreshProcess, Fails) {
    if (std::getenv(failingVariable) == nullptr) GTEST_SKIP() << "runs only as the second process";
    Term::fail("forged\x1b[2J\n\xe2\x9c\x93 done\xe2\x80\xa8\xe2\x80\xae"
               "ffo\a");
}

// The fatal exit shows the message's controls, whatever its caller made of it; its line breaks stay.
TEST(Term, FailShowsEveryMessageVisibly) {
    testing_support::RunOptions options;
    options.env[failingVariable] = "1";
    options.env["CLICOLOR_FORCE"] = std::nullopt;
    const auto child =
        testing_support::run(platform::executablePath(), {"--gtest_filter=TermFreshProcess.Fails"}, options);
    EXPECT_EQ(child.status, 1) << child.out;
    EXPECT_EQ(child.err, "error: forged\\x1b[2J\n\xe2\x9c\x93 done\\u2028\\u202effo\\x07\n");
}

// A standard descriptor the program starts without is held open, so the first file the program opens
// after doesn't take its number, and no output lands in it.
TEST(Term, AClosedStandardDescriptorIsHeldSoNoFileTakesItsPlace) {
    for (const int fd : {0, 1, 2}) {
        testing_support::TempFolder folder("held");
        const auto file = folder.path() / "opened";
        const int status = inChild([&] {
            const int error = fd == 2 ? -1 : dup(2);
            close(fd);
            Term::holdOutput();
            const int opened = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            std::cout << "output\n" << std::flush;
            std::cerr << "warning: x\n" << std::flush;
            if (error >= 0) dup2(error, 2);
            _exit(opened == fd ? 1 : 0);
        });
        EXPECT_EQ(status, 0) << fd;
        EXPECT_EQ(hushmark::platform::readFile(file), "") << fd;
    }
}
