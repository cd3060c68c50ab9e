#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace netgeo {

// Finds the reverse name of an address. Called on a thread of its own and allowed to block
// (the caller bounds how long it waits); called from several threads at once.
class NameResolver {
public:
    virtual ~NameResolver() = default;
    // The name of address (dotted IPv4 or IPv6 text); nothing when it has none.
    virtual std::optional<std::string> reverseName(const std::string& address) = 0;
};

// The system's resolver: getnameinfo with NI_NAMEREQD (hosts file, then DNS).
class SystemNameResolver : public NameResolver {
public:
    std::optional<std::string> reverseName(const std::string& address) override;
};

// A resolver's answer when it is a host name: letters, digits, '-' and '_' in labels of
// 1 to 63 characters, 253 characters at most, one trailing dot allowed (dropped), in lower
// case. Anything else (empty, too long, blanks, control or non-ASCII characters, a colon)
// is nothing.
std::optional<std::string> checkedHostname(std::string_view name);

} // namespace netgeo
