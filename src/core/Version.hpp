// The program's version: what both front ends show, and what the release check weighs a release against.
#pragma once

#include <string_view>

namespace hushmark {

inline constexpr std::string_view version = "1.2.2";

} // namespace hushmark
