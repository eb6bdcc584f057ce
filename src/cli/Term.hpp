// The terminal helpers every command shares: colour decisions, styles, the fatal exit, byte counts,
// the yes/no question and column padding.
#pragma once

#include "core/Format.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hushmark::Term {

enum class Style { bold = 1, dim = 2, red = 31, green = 32, yellow = 33 };

/// The colour rule: NO_COLOR (any value) turns colour off, then CLICOLOR_FORCE turns it on unless
/// "0", then the stream's terminal test decides.
bool colorEnabled(const std::map<std::string, std::string>& env, bool tty);

/// Whether standard output / standard error may carry colour; each decided once per process.
bool color();
bool errColor();

/// `text` in the style when `enabled`, else unchanged.
std::string styled(std::string_view text, Style style, bool enabled);
/// `text` in the style when standard output takes colour.
std::string style(std::string_view text, Style style);

/// "error: " and the message on standard error in one write, then exit with status 1. It is the one
/// error line: output that could not be written is not told besides.
[[noreturn]] void fail(std::string_view message);

/// An argument as a message shows it: control characters made visible, cut after 80 user-perceived
/// characters with "…", so no argument makes a line of its own or a line without end.
std::string shown(std::string_view argument);
/// `shown(argument)` between double quotation marks.
std::string quoted(std::string_view argument);
/// `shown(argument)` as it is, or between double quotation marks when nothing of it would be seen
/// (empty, or blanks only).
std::string named(std::string_view argument);

/// At the start of the process: descriptors 0 to 2 are held (a closed one gets /dev/null, so no file
/// opened later takes its place), and standard output goes through a writer that keeps its first error.
void holdOutput();
/// The exit status once standard output is flushed: `status`, or 1 after one line on standard error
/// when the output could not be written. A reader that went away is not told.
int finish(int status);

/// The width of the terminal on standard output, read now; nothing when it is no terminal.
std::optional<int> columns();
/// Spinner frame `pass` with its label (the dim part after the two blanks that start the line),
/// shortened so the line stays one column short of `columns`: the cursor never reaches the last one,
/// so the line never wraps. Nothing when the width is unknown or leaves no room for the spinner.
std::optional<std::string> spinnerFrame(unsigned pass, std::string_view label, std::optional<int> columns);

/// A byte count in decimal units: "0 MB", "5 MB", "1.2 GB"; the window shows the same text.
inline std::string size(std::int64_t bytes) {
    return Format::bytes(bytes);
}

/// Asks the question with " [y/N] " and reads one line; true only for "y" or "yes".
bool ask(std::string_view question);

/// The text padded with blanks to the width in user-perceived characters; at least one blank.
std::string pad(std::string_view text, int width);

/// The process environment as a dictionary.
std::map<std::string, std::string> environment();

} // namespace hushmark::Term
