// The program's one thrown error: a description text.
#pragma once

#include <exception>
#include <string>

namespace hushmark {

struct Failure : std::exception {
    explicit Failure(std::string text) : description(std::move(text)) {}
    const char* what() const noexcept override { return description.c_str(); }
    std::string description;
};

} // namespace hushmark
