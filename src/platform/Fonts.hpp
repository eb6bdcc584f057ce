// The font configuration the window toolkit reads at its first text.
#pragma once

namespace hushmark::platform {

/// Reads the system's font configuration ahead of the window toolkit, so that the toolkit finds it
/// made when it draws its first text. Meant for a thread beside the toolkit's own loading; does
/// nothing where the font library isn't there.
class FontReadAhead {
public:
    /// Loads the library; call it on the thread that starts the reading, before that thread.
    FontReadAhead();
    /// Reads the configuration; the toolkit's first text then costs no read.
    void read() const;

private:
    int (*init_)() = nullptr;
};

} // namespace hushmark::platform
