// The syntax of a host name as DNS carries it, the one rule for the service, its router
// names and the program's hop menu.
#pragma once

#include <cstddef>
#include <string_view>

namespace netgeo {

inline constexpr std::size_t maxHostnameSize = 253;
inline constexpr std::size_t maxHostnameLabel = 63;

// A letter of either case, a digit, '-' or '_'.
constexpr bool isHostnameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Dot-separated labels of 1 to 63 such characters, 253 bytes at most in all (a trailing
// dot for the root is an empty label here: callers that accept it take it off first).
constexpr bool isHostnameSyntax(std::string_view name) {
    if (name.empty() || name.size() > maxHostnameSize)
        return false;
    std::size_t label = 0;
    for (const char c : name) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
        } else if (!isHostnameCharacter(c) || ++label > maxHostnameLabel) {
            return false;
        }
    }
    return label > 0;
}

} // namespace netgeo
