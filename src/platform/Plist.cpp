#include "platform/Plist.hpp"

#include "platform/Files.hpp"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <plist/plist.h>

namespace hushmark::platform {

namespace {

struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

std::optional<Plist> fromNode(plist_t node);

std::optional<Plist> fromArray(plist_t node) {
    Plist::Array items;
    const uint32_t count = plist_array_get_size(node);
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto item = fromNode(plist_array_get_item(node, i));
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
    }
    return Plist(std::move(items));
}

std::optional<Plist> fromDictionary(plist_t node) {
    Plist::Dictionary entries;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    if (iterator == nullptr) return Plist(std::move(entries));
    std::optional<Plist> result;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        if (value == nullptr) {
            std::free(key);
            result = Plist(std::move(entries));
            break;
        }
        auto item = fromNode(value);
        std::string name = key != nullptr ? key : "";
        std::free(key);
        if (!item) break;
        entries.insert_or_assign(std::move(name), std::move(*item));
    }
    std::free(iterator);
    return result;
}

std::optional<Plist> fromNode(plist_t node) {
    if (node == nullptr) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return Plist(value != 0);
    }
    case PLIST_UINT: {
        // libplist has no signed kind: the bits of a negative integer come back unchanged.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return Plist(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return Plist(value);
    }
    case PLIST_STRING: {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        Plist text(std::string(value != nullptr ? value : ""));
        std::free(value);
        return text;
    }
    case PLIST_DATE: {
        int32_t seconds = 0, micro = 0;
        plist_get_date_val(node, &seconds, &micro);
        return Plist(Plist::Date{seconds + micro / 1e6});
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        Plist::Data data(bytes, bytes + (bytes != nullptr ? length : 0));
        std::free(bytes);
        return Plist(std::move(data));
    }
    case PLIST_ARRAY:
        return fromArray(node);
    case PLIST_DICT:
        return fromDictionary(node);
    default:
        return std::nullopt;
    }
}

plist_t toNode(const Plist& value);

struct NodeMaker {
    plist_t operator()(bool v) const { return plist_new_bool(v ? 1 : 0); }
    plist_t operator()(std::int64_t v) const { return plist_new_uint(static_cast<uint64_t>(v)); }
    plist_t operator()(double v) const { return plist_new_real(v); }
    plist_t operator()(const std::string& v) const { return plist_new_string(v.c_str()); }
    plist_t operator()(const Plist::Date& v) const {
        double whole = std::floor(v.seconds);
        return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((v.seconds - whole) * 1e6));
    }
    plist_t operator()(const Plist::Data& v) const {
        return plist_new_data(reinterpret_cast<const char*>(v.data()), v.size());
    }
    plist_t operator()(const Plist::Array& v) const {
        plist_t node = plist_new_array();
        for (const auto& item : v) plist_array_append_item(node, toNode(item));
        return node;
    }
    plist_t operator()(const Plist::Dictionary& v) const {
        plist_t node = plist_new_dict();
        for (const auto& [key, item] : v) plist_dict_set_item(node, key.c_str(), toNode(item));
        return node;
    }
};

plist_t toNode(const Plist& value) {
    return std::visit(NodeMaker{}, value.storage());
}

} // namespace

Plist::Plist(const Plist& other) = default;
Plist::Plist(Plist&& other) noexcept = default;
Plist& Plist::operator=(const Plist& other) = default;
Plist& Plist::operator=(Plist&& other) noexcept = default;
Plist::~Plist() = default;

const Plist* Plist::find(const std::string& key) const {
    const auto* entries = dictionary();
    if (entries == nullptr) return nullptr;
    auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

std::optional<Plist> Plist::parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
    const auto length = static_cast<uint32_t>(bytes.size());
    plist_t raw = nullptr;
    if (plist_is_binary(bytes.data(), length))
        plist_from_bin(bytes.data(), length, &raw);
    else
        plist_from_xml(bytes.data(), length, &raw);
    Node node(raw);
    return fromNode(raw);
}

std::optional<Plist> Plist::read(const std::filesystem::path& file) {
    auto bytes = readFile(file);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

std::optional<std::string> Plist::serialize(Format format) const {
    Node node(toNode(*this));
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::xml)
        plist_to_xml(node.get(), &bytes, &length);
    else
        plist_to_bin(node.get(), &bytes, &length);
    if (bytes == nullptr) return std::nullopt;
    std::string result(bytes, length);
    std::free(bytes);
    return result;
}

} // namespace hushmark::platform
