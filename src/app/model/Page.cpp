#include "app/model/Page.hpp"

#include <array>
#include <string_view>

namespace hushmark {

namespace {

struct Shown {
    std::string_view title;
    std::string_view symbol;
};

// By kind, in declaration order; a group's page shows its group's.
constexpr std::array<Shown, 6> pages{{
    {"Overview", "gauge.with.dots.needle.33percent"},
    {"Apple Intelligence", "apple.intelligence"},
    {"", ""},
    {"Background Items", "gearshape.2"},
    {"Storage", "internaldrive"},
    {"Undo", "arrow.uturn.backward"},
}};

const Shown& shown(Page::Kind kind) {
    return pages[static_cast<size_t>(kind)];
}

} // namespace

std::string Page::title() const {
    return std::string(kind == Kind::group ? hushmark::title(group) : shown(kind).title);
}

std::string Page::symbol() const {
    return std::string(kind == Kind::group ? facts(group).symbol : shown(kind).symbol);
}

} // namespace hushmark
