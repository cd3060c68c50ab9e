// A route for the scripted echo engine: hop k answers the echo with TTL k (an address, or
// "" for a hop that stays silent); TTLs from the destination's hop on reach the destination.
#pragma once

#include "ScriptedPlatform.h"

#include <string>
#include <vector>

namespace trace_testing {

using win32::EchoAnswer;
using win32::EchoRequest;
using win32::testing::ScriptedEchoEngine;

struct ScriptedRoute {
    std::vector<std::string> routers; // hops 1 .. n-1
    std::string destination;          // hop n; "" never answers

    EchoAnswer operator()(const EchoRequest& request) const {
        const std::size_t hop = request.ttl;
        if (hop >= 1 && hop <= routers.size()) {
            const std::string& router = routers[hop - 1];
            return router.empty() ? ScriptedEchoEngine::TimedOut(request.timeout)
                                  : ScriptedEchoEngine::Expired(router, 2 + hop, 255);
        }
        if (hop == 0 || destination.empty())
            return ScriptedEchoEngine::TimedOut(request.timeout);
        return ScriptedEchoEngine::Reply(destination, 20, static_cast<win32::UCHAR>(64 - hop));
    }
};

} // namespace trace_testing
