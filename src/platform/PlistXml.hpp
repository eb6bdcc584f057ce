// libplist 2.2's XML reader is lenient where macOS is strict: it reads a date, integer or real it can't
// parse as another value (a broken date as 1970, an integer out of range at its limit, "abc" as 0.0,
// "010" as octal), which a write would then store. Those texts are looked at here first, in the forms
// the format has, so such a list is refused as macOS refuses it instead of being written back changed.
#pragma once

#include <string>
#include <string_view>

namespace hushmark::platform::xplist {

/// Why an XML property list holds a date, integer or real libplist would misread; empty when it
/// holds none. Comments and CDATA sections are passed over.
std::string valuesProblem(std::string_view bytes);

/// Why an XML property list nests arrays and dictionaries deeper than a read takes, counted as
/// libplist 2.2 would read it (its reader and its free recurse once per level, and a million levels
/// overflow the stack); empty when it doesn't.
std::string nestingProblem(std::string_view bytes);

/// Why an XML property list can't be read whole, where libplist 2.2 would read part of it: anything
/// but white space, comments and processing instructions after its value (a second document, say),
/// a dictionary's key without a value, or a key outside a dictionary; empty when it has none of these.
std::string structureProblem(std::string_view bytes);

} // namespace hushmark::platform::xplist
