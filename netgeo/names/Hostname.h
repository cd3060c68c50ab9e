#pragma once

#include "netgeo/HostnameSyntax.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace netgeo::names {

// A host name made fit for the rules: lower case, without the root's trailing dot, split
// into its labels. Holds its own copy, so it needs no allocation; a name that DNS would not
// carry (empty, longer than 253 bytes, an empty or over-long label, a byte other than
// letters, digits, '-' and '_') gives an empty one.
class Hostname {
public:
    explicit Hostname(std::string_view name);
    Hostname(const Hostname&) = delete; // the labels point into this object's own copy
    Hostname& operator=(const Hostname&) = delete;

    bool empty() const { return count_ == 0; }
    std::string_view text() const { return {buffer_.data(), size_}; }
    std::span<const std::string_view> labels() const { return {labels_.data(), count_}; }

    // The labels before a domain that ends the name ("ae-1.fra1" of "ae-1.fra1.he.net" for
    // "he.net"); empty when the name does not end in the domain or is just the domain.
    std::span<const std::string_view> labelsBefore(std::string_view domain) const;

    static constexpr std::size_t maxSize = maxHostnameSize;

private:
    std::array<char, maxSize> buffer_{};
    std::array<std::string_view, maxSize / 2 + 1> labels_{};
    std::size_t size_ = 0;
    std::size_t count_ = 0;
};

} // namespace netgeo::names
