#include "platform/Fonts.hpp"

#include <dlfcn.h>

namespace hushmark::platform {

// What this rests on: the toolkit draws its text through fontconfig and links it by this soname,
// so the loader hands the toolkit the library loaded here, not a copy (a window test checks that
// one file is mapped); and FcInit makes the process's default configuration once, a later call
// (the toolkit's) finding it made and returning at once, as fontconfig's manual gives it. Where
// the library can't be loaded or its configuration can't be made, the toolkit reads as it would.
FontReadAhead::FontReadAhead() {
    void* library = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) init_ = reinterpret_cast<int (*)()>(::dlsym(library, "FcInit"));
}

void FontReadAhead::read() const {
    if (init_ != nullptr) init_();
}

} // namespace hushmark::platform
