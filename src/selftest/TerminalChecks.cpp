/*
 * Checks column padding, the choice of colour, styled text and size rounding, handing each result
 * to the Runner. The colour checks pass in their own variables and terminal flag, so the
 * environment of the run doesn't sway them.
 */
#include "cli/Term.hpp"
#include "selftest/Families.hpp"

#include <cstdint>
#include <utility>

namespace hushmark::selftest {

void terminalChecks(Runner& runner) {
    // Text longer than its column isn't cut: "abcdef" in 5 columns keeps its 6 letters and still
    // gets one space.
    runner.check(Term::pad("abc", 5) == "abc  " && Term::pad("abcdef", 5) == "abcdef ",
                 "columns never run together");

    runner.check(Term::colorEnabled({}, true) && !Term::colorEnabled({}, false),
                 "color follows the terminal when neither NO_COLOR nor CLICOLOR_FORCE is set");

    runner.check(!Term::colorEnabled({{"NO_COLOR", ""}}, true) &&
                     !Term::colorEnabled({{"NO_COLOR", ""}, {"CLICOLOR_FORCE", "1"}}, true),
                 "NO_COLOR turns color off, even when forced or on a terminal");

    runner.check(Term::colorEnabled({{"CLICOLOR_FORCE", "1"}}, false) &&
                     !Term::colorEnabled({{"CLICOLOR_FORCE", "0"}}, true),
                 "CLICOLOR_FORCE turns color on and off regardless of the terminal");

    {
        const std::string on = Term::styled("x", Term::Style::red, true);
        const std::string off = Term::styled("x", Term::Style::red, false);
        runner.check(on == "\x1b[31mx\x1b[0m" && on.find("\x1b[31m") != std::string::npos && off == "x",
                     "stderr text is only colored when its own stream allows it");
    }

    {
        const std::pair<std::int64_t, const char*> table[] = {
            {999'999'999, "1.0 GB"},   {999'500'000, "1.0 GB"}, {999'499'999, "999 MB"},
            {1'000'000'000, "1.0 GB"}, {5'000'000, "5 MB"},
        };
        bool held = true;
        // The unit depends on the rounded value: 999'499'999 rounds to 999 MB, while 999'500'000
        // would round to 1000 MB and so reads 1.0 GB.
        for (const auto& [bytes, text] : table) held = held && Term::size(bytes) == text;
        runner.check(held, "sizes that round to 1000 MB are shown in GB");
    }
}

} // namespace hushmark::selftest
