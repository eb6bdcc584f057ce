// The terminal helpers every command shares: colour decisions, styles, the fatal exit, byte counts,
// the yes/no question and column padding.
#pragma once

#include <cstdint>
#include <map>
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

/// "error: " and the message on standard error in one write, then exit with status 1.
[[noreturn]] void fail(std::string_view message);

/// A byte count in decimal units: "0 MB", "5 MB", "1.2 GB".
std::string size(std::int64_t bytes);

/// Asks the question with " [y/N] " and reads one line; true only for "y" or "yes".
bool ask(std::string_view question);

/// The text padded with blanks to the width in user-perceived characters; at least one blank.
std::string pad(std::string_view text, int width);

/// The process environment as a dictionary.
std::map<std::string, std::string> environment();

} // namespace hushmark::Term
