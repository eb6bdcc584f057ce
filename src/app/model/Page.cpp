#include "app/model/Page.hpp"

#include <string_view>

namespace hushmark {

namespace {

struct Shown {
    std::string_view title;
    std::string_view symbol;
    /// Listed only while the more tools are shown.
    bool moreTool;
};

// One row per kind: the switch has no default, so a new kind fails the build until it has its row.
// A group's page shows its group's title and symbol.
constexpr Shown shown(Page::Kind kind) {
    using enum Page::Kind;
    // clang-format off
    switch (kind) {
    case overview:     return {"Overview",           "gauge.with.dots.needle.33percent", false};
    case intelligence: return {"Apple Intelligence", "apple.intelligence",               false};
    case group:        return {"",                   "",                                 true};
    case background:   return {"Background Items",   "gearshape.2",                      true};
    case storage:      return {"Storage",            "internaldrive",                    true};
    case changes:      return {"Undo",               "arrow.uturn.backward",             false};
    }
    // clang-format on
    return {"", "", false};
}

} // namespace

std::string Page::title() const {
    return std::string(kind == Kind::group ? hushmark::title(group) : shown(kind).title);
}

std::string Page::symbol() const {
    return std::string(kind == Kind::group ? facts(group).symbol : shown(kind).symbol);
}

bool Page::moreTool() const {
    return shown(kind).moreTool;
}

} // namespace hushmark
