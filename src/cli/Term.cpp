/*
 * Decides whether text is coloured, wraps it in escape sequences, asks yes/no questions and fits
 * text into a bounded width. The environment and a terminal test go through colorEnabled into two
 * cached answers, one for each output stream; style uses the one for standard output, while styled
 * leaves the choice to its caller. Text from arguments passes through shown, on which quoted and
 * named build, so the three share one limit and one way to show control characters.
 */
#include "cli/Term.hpp"

#include "platform/Text.hpp"

#include <iostream>
#include <unistd.h>

extern char** environ;

namespace hushmark::Term {

namespace {

const char* const spinner[] = {"\xe2\xa0\x8b", "\xe2\xa0\x99", "\xe2\xa0\xb9", "\xe2\xa0\xb8",
                               "\xe2\xa0\xbc", "\xe2\xa0\xb4", "\xe2\xa0\xa6", "\xe2\xa0\xa7",
                               "\xe2\xa0\x87", "\xe2\xa0\x8f"};
const std::string ellipsis = "\xe2\x80\xa6";

} // namespace

bool colorEnabled(const std::map<std::string, std::string>& env, bool tty) {
    if (env.count("NO_COLOR") != 0) return false;
    // Any value but "0" forces colour, an empty one included. With NO_COLOR set as well this line
    // isn't reached, so colour stays off.
    if (auto force = env.find("CLICOLOR_FORCE"); force != env.end()) return force->second != "0";
    return tty;
}

std::map<std::string, std::string> environment() {
    std::map<std::string, std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        // Split at the first '=', so a value may hold more of them: A=b=c gives A and b=c. Of two
        // entries with one name, emplace keeps the first.
        env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return env;
}

bool color() {
    static const bool decided = colorEnabled(environment(), ::isatty(1) == 1);
    return decided;
}

bool errColor() {
    static const bool decided = colorEnabled(environment(), ::isatty(2) == 1);
    return decided;
}

std::string styled(std::string_view text, Style style, bool enabled) {
    if (!enabled) return std::string(text);
    // The closing reset ends every style, so styled text placed inside other styled text ends the
    // outer style too.
    return "\x1b[" + std::to_string(static_cast<int>(style)) + "m" + std::string(text) + "\x1b[0m";
}

std::string style(std::string_view text, Style style) {
    return styled(text, style, color());
}

bool ask(std::string_view question) {
    std::cout << question << " [y/N] " << std::flush;
    std::string answer;
    // An answer cut off by end of input, without a line break, still counts; end of input before
    // any character doesn't.
    const bool answered = static_cast<bool>(std::getline(std::cin, answer));
    // End of input (Ctrl-D) leaves the cursor after the question: what follows starts on a line of its own.
    if (std::cin.eof()) std::cout << '\n' << std::flush;
    if (!answered) return false;
    answer = platform::trimSpaces(platform::lowercased(answer));
    return answer == "y" || answer == "yes";
}

std::string pad(std::string_view text, int width) {
    const auto count = static_cast<long>(platform::characterCount(text));
    std::string result(text);
    // "abc" at width 5 gets two blanks, at width 3 or less one, so neighbouring columns never
    // touch.
    result.append(count < width ? static_cast<size_t>(width - count) : 1, ' ');
    return result;
}

std::string shown(std::string_view argument) {
    constexpr size_t most = 80;
    // Bytes are bounded too: one user-perceived character can carry any number of combining marks.
    constexpr size_t mostBytes = 4 * most;
    const std::string valid = platform::validUTF8(argument);
    std::string result;
    size_t count = 0;
    // Character by character, so the cut never falls inside a control character's visible form.
    for (const auto character : platform::characters(valid)) {
        const std::string piece = platform::visible(character);
        count += platform::characterCount(piece);
        // A piece that would pass either limit is dropped whole, and the ellipsis comes on top of
        // the 80 characters.
        if (count > most || result.size() + piece.size() > mostBytes) return result + ellipsis;
        result += piece;
    }
    return result;
}

std::string quoted(std::string_view argument) {
    return "\"" + shown(argument) + "\"";
}

std::string named(std::string_view argument) {
    std::string text = shown(argument);
    return platform::trimSpaces(text).empty() ? "\"" + text + "\"" : text;
}

std::optional<std::string> spinnerFrame(unsigned pass, std::string_view label, std::optional<int> columns) {
    // The two blanks before the frame, and the last column, which stays free.
    const int room = columns.value_or(0) - 3;
    if (room < 1) return std::nullopt;
    const std::string glyph = spinner[pass % 10];
    const std::string frame = glyph + " " + std::string(label);
    const auto characters = platform::characters(frame);
    if (characters.size() <= static_cast<size_t>(room)) return frame;
    if (room < 3) return glyph;
    std::string cut;
    // With 20 columns room is 17: 16 characters of the frame, then the ellipsis.
    for (size_t at = 0; at + 1 < static_cast<size_t>(room); ++at) cut += characters[at];
    return cut + ellipsis;
}

} // namespace hushmark::Term
