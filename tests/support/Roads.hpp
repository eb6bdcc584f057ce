// Which road administrator scripts take in a test: chosen through Shell's seams, put back after.
#pragma once

#include "core/Shell.hpp"
#include "platform/Files.hpp"

#include <cstdint>
#include <filesystem>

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

/// Another program of the user, while the password is asked for: the simulated Mac's /bin/sh becomes a
/// script that, the first time root's script starts, moves `folder` aside to `folder` + ".real", puts a
/// link to `target` in its place, and then runs the real sh.
inline void swapBeforeRootRuns(const std::filesystem::path& macRoot, const std::filesystem::path& folder,
                               const std::filesystem::path& target) {
    using hushmark::Shell::quote;
    const std::filesystem::path sh = macRoot / "bin/sh";
    std::filesystem::remove(sh);
    const std::string moved = quote(folder.string() + ".real");
    hushmark::platform::writeFileAtomically(
        sh,
        "#!/bin/sh\n[ -e " + moved + " ] || { mv " + quote(folder.string()) + " " + moved + " && ln -s " +
            quote(target.string()) + " " + quote(folder.string()) + "; }\nexec /bin/sh \"$@\"\n",
        0755);
}

} // namespace testing_support
