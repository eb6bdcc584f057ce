// Text handling the program's strings need: user-perceived characters and Unicode white space.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hushmark::platform {

/// The text split into user-perceived characters (combining marks, joiners, variation selectors,
/// emoji modifiers and regional-indicator pairs stay with the character they belong to).
std::vector<std::string_view> characters(std::string_view text);

/// The number of user-perceived characters.
size_t characterCount(std::string_view text);

/// The text without spaces, tabs and the other Unicode space separators at both ends; line breaks stay.
std::string trimSpaces(std::string_view text);

/// The text without white space or line breaks at both ends.
std::string trimSpacesAndNewlines(std::string_view text);

/// ASCII letters lowered; every other character is kept as it is.
std::string lowercased(std::string_view text);

/// The pieces between the separators, empty ones included.
std::vector<std::string> split(std::string_view text, char separator);

} // namespace hushmark::platform

namespace hushmark::platform {

/// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string validUTF8(std::string_view bytes);

/// Whether the bytes are valid UTF-8 already.
bool isValidUTF8(std::string_view bytes);

/// Text that came from the Mac (labels, paths, names) made safe to show: valid UTF-8, with every
/// control character (C0, DEL, C1) written as "\x" and two hex digits, and every line or paragraph
/// separator, bidirectional control and zero-width character as "\u" and four, so none reaches a
/// terminal or a label as a control sequence, and no line can pass for another.
std::string visible(std::string_view text);

/// The same, keeping the text's own line breaks: for messages of several lines, such as a program's output.
std::string visibleLines(std::string_view text);

/// Adds the texts at the end.
inline void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace hushmark::platform
