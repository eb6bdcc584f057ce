// The window's text helpers. Texts are their own localisation keys; with no translation tables the
// English text is what the user sees.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark {

/// A data text (a title, a reason, a unit) looked up in the localisation tables.
std::string L(std::string_view text);

/// A problem line of the core, looked up with its one variable message rebuilt around its names.
std::string localizedMessage(std::string_view message);

/// A byte count as the window shows it: the command line's size text with the locale's decimal separator.
std::string localizedSize(std::int64_t bytes);

/// A sentence looked up under its key, each "%@" and "%lld" replaced by the next argument in turn.
std::string localizedFormat(std::string_view key, const std::vector<std::string>& arguments);

/// The current locale's decimal separator; the window sets it from its toolkit's locale.
std::string decimalSeparator();
void setDecimalSeparator(std::string separator);

} // namespace hushmark
