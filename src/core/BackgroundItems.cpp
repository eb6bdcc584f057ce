#include "core/BackgroundItems.hpp"

namespace hushmark::BackgroundItems {

std::vector<std::string> revert(const std::string&, Engine::Journal&) {
    return {"background items can't be switched back on yet"};
}

} // namespace hushmark::BackgroundItems
