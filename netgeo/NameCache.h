#pragma once

#include "netgeo/Location.h"

#include <chrono>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace netgeo {

// What the reverse name of an address said: whether there was a usable name, and the place
// it gives, if any.
struct NameAnswer {
    bool named = false;
    std::optional<Location> place;
};

// Answers of reverse look-ups by address, bounded in number (the oldest goes first) and in
// age (a name lives longer than a failure). Not locked: its owner locks.
class NameCache {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    NameCache(std::size_t maxEntries, std::chrono::seconds nameAge,
              std::chrono::seconds failureAge);

    // The answer for address while it is younger than its age at now; an older one is
    // dropped.
    const NameAnswer* find(const std::string& address, TimePoint now);
    void store(const std::string& address, NameAnswer answer, TimePoint now);
    std::size_t size() const { return index_.size(); }

private:
    struct Entry {
        std::string address;
        NameAnswer answer;
        TimePoint expires;
    };

    std::size_t maxEntries_;
    std::chrono::seconds nameAge_;
    std::chrono::seconds failureAge_;
    std::list<Entry> entries_; // oldest first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

} // namespace netgeo
