#pragma once

#include <cstdint>
#include <string>

namespace netgeo {

// The autonomous system that announces an address; the name is already sanitized.
struct Network {
    std::uint32_t number = 0;
    std::string name;
};

} // namespace netgeo
