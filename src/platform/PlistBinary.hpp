// The few values of a binary property list that libplist 2.2 can't carry exactly, read and written
// here: a date is a double of seconds, which libplist cuts to whole microseconds and hands out in
// 32-bit seconds; a real is stored in 4 or 8 bytes, where libplist reads both as a double and writes
// 4 whenever a float holds the value; and an integer may be 128 bits wide, of which libplist keeps the
// low 64.
//
// Dates and reals go through libplist as placeholders: date n stands for the n-th exact double, real n
// for the n-th real with its width, so libplist only ever sees small whole numbers. Only the offset
// table and the date and real objects are touched here; everything else stays libplist's to read and
// check. What libplist would lose or trip over is looked for first, in every object: a wide integer,
// and a text with a NUL or half a UTF-16 pair.
#pragma once

#include "platform/Plist.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark::platform::bplist {

struct Prepared {
    /// The bytes to hand to libplist: nothing when they are the input unchanged, else the input with
    /// every date and real object pointed at a placeholder holding its number n.
    std::optional<std::string> bytes;
    /// The exact seconds of placeholder date n.
    std::vector<double> dates;
    /// The exact value and width of placeholder real n.
    std::vector<Plist::Real> reals;
    /// Why the list can't be read exactly; empty when it can.
    std::string problem;
};

/// Readies a binary property list for libplist; a list whose trailer or texts don't fit in it, or
/// that holds a value libplist can't carry, is refused with the reason in `problem`.
Prepared prepare(std::string_view bytes);

/// The number n of a placeholder read back from libplist, when it is one of `count`.
std::optional<size_t> placeholder(double n, size_t count);

/// What a write hands libplist for real n: a whole float for one of 4 bytes, and for one of 8 a double
/// no float holds, so that libplist writes each in its width.
double realPlaceholder(size_t n, bool single);

/// In a list libplist wrote from placeholder dates (date n as n seconds) and reals, writes the exact
/// value of each in its place; false when the list holds a date or real that is no placeholder.
bool restore(std::string& bytes, const std::vector<double>& dates, const std::vector<Plist::Real>& reals);

/// The seconds of the date a one-object list holds (what libplist writes for one date node).
std::optional<double> onlyDate(std::string_view bytes);

/// Whether a one-object list holds an integer of 8 bytes: libplist writes a negative one so, and an
/// unsigned one above the signed range in 16.
bool onlySigned(std::string_view bytes);

} // namespace hushmark::platform::bplist
