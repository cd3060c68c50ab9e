#include "netgeo/Log.h"

#include <iostream>

namespace netgeo {

void Log::errorOnce(std::string_view kind, std::string_view message) {
    const std::lock_guard lock(mutex_);
    if (!reported_.emplace(kind).second)
        return;
    std::cerr << "netgeod: " << message << std::endl;
}

void Log::message(std::string_view text) {
    const std::lock_guard lock(mutex_);
    std::cerr << "netgeod: " << text << std::endl;
}

void Log::request(std::string_view line) {
    if (!logRequests_)
        return;
    const std::lock_guard lock(mutex_);
    std::cerr << line << '\n';
}

} // namespace netgeo
