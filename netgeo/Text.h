#pragma once

#include <string>
#include <string_view>

namespace netgeo {

// Turns UTF-8 text from the database or an override file into a safe reply value: printable
// ASCII only. Latin letters with marks lose them (German umlauts become "ae", "oe", "ue",
// "ss"), other characters and broken UTF-8 become '?', control characters (CR and LF among
// them) are dropped. A colon becomes '?' too: the desktop reader finds "KEY:" anywhere in a
// reply, so a value must never look like a key. Leading and trailing blanks are trimmed.
std::string sanitize(std::string_view utf8);

// Degrees with exactly two decimals and a point, never "-0.00": at most "-180.00".
std::string formatCoordinate(double degrees);

// A word of outside input for a message: in double quotes, sanitized, and cut to its first
// 40 bytes with "..." after, so that a huge or hostile word cannot make a huge message.
std::string quote(std::string_view word);

} // namespace netgeo
