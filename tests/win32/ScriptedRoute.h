// Routes for the scripted echo engine, shared by the suites of trace/ and app/: hop k
// answers the echo with TTL k (an address, or "" for a hop that stays silent); TTLs from the
// destination's hop on reach the destination. Gated holds chosen probes until the test
// lets them go.
#pragma once

#include "ScriptedPlatform.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace win32::testing {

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
        return ScriptedEchoEngine::Reply(destination, 20, static_cast<UCHAR>(64 - hop));
    }
};

// Router 1, a silent hop 2, router 3, the destination at hop 4; AddExampleNames puts the
// names of the destination and the two routers into a resolver.
inline ScriptedRoute ExampleRoute() {
    return ScriptedRoute{{"192.0.2.1", "", "198.51.100.1"}, "203.0.113.9"};
}

inline void AddExampleNames(TableResolver& resolver) {
    resolver.AddHost("ziel.example", {"203.0.113.9"});
    resolver.AddHost("router1.example", {"192.0.2.1"});
    resolver.AddHost("router3.example", {"198.51.100.1"});
}

// The same over IPv6 (addresses of 2001:db8::/32): router 1 with a name, a silent hop 2,
// router 3 without a reverse name, the destination at hop 4; AddExampleNames6 puts the
// names of the destination and router 1 into a resolver.
inline ScriptedRoute ExampleRoute6() {
    return ScriptedRoute{{"2001:db8:0:1::1", "", "2001:db8:0:2::1"}, "2001:db8:0:3::10"};
}

inline void AddExampleNames6(TableResolver& resolver) {
    resolver.AddHost("ziel6.example", {"2001:db8:0:3::10"});
    resolver.AddHost("router6-1.example", {"2001:db8:0:1::1"});
}

inline constexpr int EveryTtl = 0;

// Answers as route does, but every request with the given TTL (every request at all for
// EveryTtl) first arrives at the gate and waits there until the test opens it.
inline ScriptedEchoEngine::Responder Gated(ScriptedEchoEngine::Responder route,
                                           std::shared_ptr<EchoGate> gate, int ttl = EveryTtl) {
    return [route = std::move(route), gate = std::move(gate), ttl](const EchoRequest& request) {
        if (ttl == EveryTtl || request.ttl == ttl)
            gate->Arrive();
        return route(request);
    };
}

} // namespace win32::testing
