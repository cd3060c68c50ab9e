#pragma once

#include "netgeo/Reply.h"

#include <optional>
#include <string_view>

namespace netgeo {

inline constexpr std::string_view healthPath = "/healthz";

// GET /healthz (a query is ignored), for load balancers: 200 "OK" while the service takes
// work with its database loaded, 503 "DRAINING" once it has begun to stop, 503 "NO DATABASE"
// while it has none. No look-up. Empty for any other request target.
std::optional<Reply> healthReply(std::string_view requestTarget, bool draining,
                                 bool databaseLoaded);

} // namespace netgeo
