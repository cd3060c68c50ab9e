#pragma once

#include "netgeo/Network.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace netgeo {

struct RangeRead;

// The network table (netgeo/AsFormat.h), memory-mapped. A file that cannot be used leaves
// the object usable: every look-up finds nothing and problem() says why. Look-ups are safe
// from several threads at once. Like GeoDatabase, a file cut short or rewritten in place
// while mapped makes the look-up that meets it find nothing and call onFault once.
class AsDatabase {
public:
    explicit AsDatabase(const std::string& path, std::function<void()> onFault = {});
    ~AsDatabase();
    AsDatabase(const AsDatabase&) = delete;
    AsDatabase& operator=(const AsDatabase&) = delete;

    bool isOpen() const { return data_ != nullptr; }
    const std::string& problem() const { return problem_; }
    std::size_t ipv4Count() const { return ipv4Count_; }
    std::size_t ipv6Count() const { return ipv6Count_; }

    std::optional<Network> find(std::uint32_t address) const;
    std::optional<Network> find(const std::array<std::uint8_t, 16>& address) const;
    bool damaged() const { return damaged_.load(); }

private:
    std::optional<Network> lookUp(RangeRead& read) const;

    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t ipv4Count_ = 0;
    std::size_t ipv6Count_ = 0;
    std::size_t namesSize_ = 0;
    std::string problem_;
    std::function<void()> onFault_;
    mutable std::atomic<bool> damaged_{false};
};

} // namespace netgeo
