// Files another program could have written to trip the reader up.
#pragma once

#include "platform/Plist.hpp"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

/// U+2400 SYMBOL FOR NULL: written into a text or key of `withNul`, it becomes a NUL character.
inline const std::string nulMark = "\xe2\x90\x80";

namespace detail {

// UTF-16 (big-endian), as a binary property list keeps a text with a non-ASCII character; the BMP is enough.
inline std::string utf16(const std::string& text) {
    std::string result;
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        unsigned point = byte;
        size_t length = 1;
        if (byte >= 0xE0) {
            point = (byte & 0x0Fu) << 12 | (text[at + 1] & 0x3Fu) << 6 | (text[at + 2] & 0x3Fu);
            length = 3;
        } else if (byte >= 0xC0) {
            point = (byte & 0x1Fu) << 6 | (text[at + 1] & 0x3Fu);
            length = 2;
        }
        result += static_cast<char>(point >> 8);
        result += static_cast<char>(point & 0xFF);
        at += length;
    }
    return result;
}

inline void marked(const hushmark::platform::Plist& value, std::vector<std::string>& texts) {
    auto note = [&](const std::string& text) {
        if (text.find(nulMark) != std::string::npos) texts.push_back(text);
    };
    if (const auto* text = value.text()) note(*text);
    if (const auto* items = value.array())
        for (const auto& item : *items) marked(item, texts);
    if (const auto* entries = value.dictionary())
        for (const auto& [key, item] : *entries) {
            note(key);
            marked(item, texts);
        }
}

} // namespace detail

/// `value` as a binary property list in which every `nulMark` of its texts and keys is U+0000. The
/// format allows it, and libplist reads it.
inline std::string withNul(const hushmark::platform::Plist& value) {
    std::string bytes = value.serialize(hushmark::platform::Plist::Format::binary).value_or("");
    std::vector<std::string> texts;
    detail::marked(value, texts);
    for (const auto& text : texts) {
        const std::string from = detail::utf16(text);
        std::string to = from;
        for (size_t at = 0; at + 1 < to.size(); at += 2)
            if (to.compare(at, 2, "\x24\x00", 2) == 0) to[at] = '\0';
        if (auto at = bytes.find(from); at != std::string::npos) bytes.replace(at, from.size(), to);
    }
    return bytes;
}

/// One object of a binary property list written by hand: its marker (and count) bytes, and the objects
/// it refers to, by number.
struct RawObject {
    std::string marker;
    std::vector<std::uint32_t> references;
};

/// A binary property list of these objects, references and offsets 4 bytes wide, `top` the list's
/// value. It can hold what no writer makes: a cycle, or one object referred to many times over.
inline std::string binaryList(const std::vector<RawObject>& objects, std::uint32_t top = 0) {
    const auto append = [](std::string& bytes, std::uint64_t value, int width) {
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
    };
    std::string bytes = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(bytes.size());
        bytes += object.marker;
        for (const auto reference : object.references) append(bytes, reference, 4);
    }
    const std::uint64_t table = bytes.size();
    for (const auto offset : offsets) append(bytes, offset, 4);
    bytes += std::string(6, '\0') + "\x04\x04";
    append(bytes, objects.size(), 8);
    append(bytes, top, 8);
    append(bytes, table, 8);
    return bytes;
}

/// Arrays, or dictionaries each holding the next under the key "k", nested `depth` deep: as a binary
/// list, or as XML.
inline std::string nestedList(int depth, bool dictionaries, bool binary) {
    const auto count = static_cast<size_t>(depth);
    if (!binary) {
        const std::string open = dictionaries ? "<dict><key>k</key>" : "<array>",
                          close = dictionaries ? "</dict>" : "</array>";
        std::string text = "<plist version=\"1.0\">";
        text.reserve(text.size() + count * (open.size() + close.size()) + 8);
        // The innermost is empty, as in the binary list: a key there would have no value.
        for (size_t i = 1; i < count; ++i) text += open;
        text += dictionaries ? "<dict>" : "<array>";
        for (size_t i = 0; i < count; ++i) text += close;
        return text + "</plist>";
    }
    // Object 0 is the key; container n refers to container n + 1, and the last is empty.
    std::vector<RawObject> objects{{"\x51k", {}}};
    for (std::uint32_t n = 1; n <= count; ++n) {
        const bool last = n == count;
        if (dictionaries)
            objects.push_back(last ? RawObject{"\xd0", {}} : RawObject{"\xd1", {0, n + 1}});
        else
            objects.push_back(last ? RawObject{"\xa0", {}} : RawObject{"\xa1", {n + 1}});
    }
    return binaryList(objects, 1);
}

/// A socket bound at `file`, wherever its folder is: a socket's own path holds at most 107 bytes, so it
/// is bound through the folder's /proc/self/fd name. The socket's descriptor, or -1.
inline int boundSocket(const std::filesystem::path& file) {
    const int folder = ::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    const std::string at = "/proc/self/fd/" + std::to_string(folder) + "/" + file.filename().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    int bound = -1;
    if (at.size() < sizeof address.sun_path) {
        at.copy(address.sun_path, at.size());
        bound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bound >= 0 && ::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(bound);
            bound = -1;
        }
    }
    ::close(folder);
    return bound;
}

/// Names that run a command if a word of a shell line lost its quotes: each would leave a file "pwned"
/// in the folder the line runs in.
inline const std::vector<std::string> hostileNames{
    "$(touch pwned)",
    "`touch pwned`",
    "'; touch pwned; '",
    "it's \"x\" \\ $HOME",
};

/// Runs the rest of the test in a folder of its own, so a line that broke out of its quotes leaves its
/// file there.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path before_;
};

} // namespace testing_support
