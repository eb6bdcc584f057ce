// Which road administrator scripts take in a test: chosen through Shell's seams, put back after.
#pragma once

#include "core/Shell.hpp"

#include <cstdint>

namespace testing_support {

/// As an ordinary user, with or without a terminal, also when the tests run as root.
class AsAnOrdinaryUser {
public:
    explicit AsAnOrdinaryUser(bool terminal)
        : userID_(hushmark::Shell::userID.replace([] { return 501u; })),
          terminal_(hushmark::Shell::terminalInput.replace([terminal] { return terminal; })) {}
    ~AsAnOrdinaryUser() {
        hushmark::Shell::userID.replace(userID_);
        hushmark::Shell::terminalInput.replace(terminal_);
    }
    AsAnOrdinaryUser(const AsAnOrdinaryUser&) = delete;
    AsAnOrdinaryUser& operator=(const AsAnOrdinaryUser&) = delete;

private:
    hushmark::Replaceable<std::uint32_t()>::Function userID_;
    hushmark::Replaceable<bool()>::Function terminal_;
};

/// Without a terminal: scripts go through the administrator dialog's stand-in on any machine.
class ThroughTheDialog : public AsAnOrdinaryUser {
public:
    ThroughTheDialog() : AsAnOrdinaryUser(false) {}
};

/// On a terminal: scripts go through sudo's stand-in, which logs each run in .macsim/sudo.log.
class ThroughSudo : public AsAnOrdinaryUser {
public:
    ThroughSudo() : AsAnOrdinaryUser(true) {}
};

} // namespace testing_support
