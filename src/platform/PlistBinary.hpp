// The few values of a binary property list that libplist 2.2 can't carry exactly, read and written
// here: a date is a double of seconds, which libplist cuts to whole microseconds and hands out in
// 32-bit seconds, and an integer may be 128 bits wide, of which libplist keeps the low 64.
//
// Dates go through libplist as placeholders: date n stands for the n-th exact double, so libplist
// only ever sees small whole seconds. Only the offset table and the date objects are touched here;
// everything else stays libplist's to read and check. What libplist would lose or trip over is
// looked for first, in every object: a wide integer, and a text with a NUL or half a UTF-16 pair.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark::platform::bplist {

struct Prepared {
    /// The bytes to hand to libplist: nothing when they are the input unchanged, else the input with
    /// every date object pointed at placeholder date n.
    std::optional<std::string> bytes;
    /// The exact seconds of placeholder date n.
    std::vector<double> dates;
    /// Why the list can't be read exactly; empty when it can.
    std::string problem;
};

/// Readies a binary property list for libplist; a list whose trailer or texts don't fit in it, or
/// that holds a value libplist can't carry, is refused with the reason in `problem`.
Prepared prepare(std::string_view bytes);

/// In a list libplist wrote from placeholder dates, writes the exact double of each in its place;
/// false when the list holds a date that is no placeholder.
bool restoreDates(std::string& bytes, const std::vector<double>& dates);

/// The seconds of the date a one-object list holds (what libplist writes for one date node).
std::optional<double> onlyDate(std::string_view bytes);

} // namespace hushmark::platform::bplist
