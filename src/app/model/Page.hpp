// The pages of the main window, with the title and symbol the sidebar shows for each.
#pragma once

#include "core/Tweaks.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace hushmark {

/// The page the main window shows.
struct Page {
    enum class Kind { overview, intelligence, group, background, storage, changes };
    Kind kind = Kind::overview;
    TweakGroup group = TweakGroup::privacy; ///< only for `group` pages

    static Page overview() { return {Kind::overview}; }
    static Page intelligence() { return {Kind::intelligence}; }
    static Page of(TweakGroup group) { return {Kind::group, group}; }
    static Page backgroundItems() { return {Kind::background}; }
    static Page storagePage() { return {Kind::storage}; }
    static Page changes() { return {Kind::changes}; }

    std::string title() const;
    std::string symbol() const;
    /// Whether the sidebar lists the page only while the more tools are shown.
    bool moreTool() const;
    bool operator==(const Page& other) const {
        return kind == other.kind && (kind != Kind::group || group == other.group);
    }
};

} // namespace hushmark

template <>
struct std::hash<hushmark::Page> {
    size_t operator()(const hushmark::Page& page) const noexcept {
        const auto kind = static_cast<size_t>(page.kind);
        return page.kind == hushmark::Page::Kind::group ? kind * 31 + static_cast<size_t>(page.group) : kind;
    }
};
