/*
 * Turns the core's English texts into what the window shows. Each text passes through L, the
 * single lookup, before its placeholders are filled or its number rewritten. The decimal separator
 * is the only state: it is read from the user's locale at first use, can be replaced later, and is
 * reached through one lock.
 */
#include "app/model/L10n.hpp"

#include "core/Format.hpp"

#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace hushmark {

namespace {

std::mutex& separatorLock() {
    static std::mutex lock;
    return lock;
}

// The caller must hold separatorLock while it uses the reference: another thread may be assigning
// the string.
std::string& separator() {
    // The user's numeric locale, asked without switching the process's own (which stays "C").
    static std::string value = [] {
        locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
        if (user == static_cast<locale_t>(nullptr)) return std::string(".");
        const char* radix = ::nl_langinfo_l(RADIXCHAR, user);
        // Copied into a string before the locale is freed, since radix points into the locale's
        // own data.
        std::string text = radix != nullptr && *radix != '\0' ? radix : ".";
        ::freelocale(user);
        return text;
    }();
    return value;
}

} // namespace

std::string L(std::string_view text) {
    // No translation tables ship with this build: every key is its own text.
    return std::string(text);
}

// With "%@ has %lld" and {"Mail", "3"} the result is "Mail has 3". Placeholders beyond the last
// argument stay as written, and spare arguments are ignored. An inserted argument isn't scanned
// again, so a "%@" inside one is kept.
std::string localizedFormat(std::string_view key, const std::vector<std::string>& arguments) {
    const std::string format = L(key);
    std::string result;
    size_t next = 0;
    for (size_t at = 0; at < format.size();) {
        const bool text = format.compare(at, 2, "%@") == 0;
        const bool number = format.compare(at, 4, "%lld") == 0;
        if ((text || number) && next < arguments.size()) {
            result += arguments[next++];
            at += text ? 2 : 4;
        } else {
            result += format[at++];
        }
    }
    return result;
}

std::string localizedMessage(std::string_view message) {
    constexpr std::string_view prefix = "Its sound library stays, because ";
    constexpr std::string_view suffix = " uses it too.";
    if (message.starts_with(prefix) && message.ends_with(suffix)) {
        // The prefix's last space and the suffix's first can be the same character. Such a message
        // is one shorter than both together, and the subtraction would wrap around.
        std::string names =
            message.size() >= prefix.size() + suffix.size()
                ? std::string(message.substr(prefix.size(), message.size() - prefix.size() - suffix.size()))
                : std::string();
        const std::string joiner = L(" and ");
        std::string rebuilt;
        for (size_t at = 0;;) {
            const size_t found = names.find(" and ", at);
            rebuilt += names.substr(at, found == std::string::npos ? std::string::npos : found - at);
            if (found == std::string::npos) break;
            rebuilt += joiner;
            at = found + 5;
        }
        return localizedFormat("Its sound library stays, because %@ uses it too.", {rebuilt});
    }
    return L(message);
}

std::string localizedSize(std::int64_t bytes) {
    const std::string text = Format::bytes(bytes);
    std::string unit;
    if (text.ends_with(" GB"))
        unit = "GB";
    else if (text.ends_with(" MB"))
        unit = "MB";
    else
        return text;
    std::string number = text.substr(0, text.size() - 3);
    const std::string decimal = decimalSeparator();
    std::string result;
    // Appended as a string because a locale's separator may take several bytes: "1.5 GB" with ","
    // becomes "1,5 GB".
    for (char c : number) result += c == '.' ? decimal : std::string(1, c);
    return result + " " + L(unit);
}

std::string decimalSeparator() {
    std::lock_guard guard(separatorLock());
    return separator();
}

void setDecimalSeparator(std::string value) {
    std::lock_guard guard(separatorLock());
    separator() = value.empty() ? "." : std::move(value);
}

} // namespace hushmark
