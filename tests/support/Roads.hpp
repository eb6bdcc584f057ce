// Which road administrator scripts take in a test: chosen through Shell's seams, put back after.
#pragma once

#include "core/Shell.hpp"

#include <cstdint>

namespace testing_support {

/// As an ordinary user without a terminal: scripts go through the administrator dialog's stand-in
/// on any machine, also when the tests run as root.
class ThroughTheDialog {
public:
    ThroughTheDialog()
        : userID_(hushmark::Shell::userID.replace([] { return 501u; })),
          terminal_(hushmark::Shell::terminalInput.replace([] { return false; })) {}
    ~ThroughTheDialog() {
        hushmark::Shell::userID.replace(userID_);
        hushmark::Shell::terminalInput.replace(terminal_);
    }
    ThroughTheDialog(const ThroughTheDialog&) = delete;
    ThroughTheDialog& operator=(const ThroughTheDialog&) = delete;

private:
    hushmark::Replaceable<std::uint32_t()>::Function userID_;
    hushmark::Replaceable<bool()>::Function terminal_;
};

} // namespace testing_support
