#include "netgeo/Health.h"

namespace netgeo {

std::optional<Reply> healthReply(std::string_view requestTarget, bool draining,
                                 bool databaseLoaded) {
    const std::string_view path = requestTarget.substr(0, requestTarget.find('?'));
    if (path != healthPath)
        return std::nullopt;
    if (draining)
        return Reply{503, "DRAINING\r\n"};
    if (!databaseLoaded)
        return Reply{503, "NO DATABASE\r\n"};
    return Reply{200, "OK\r\n"};
}

} // namespace netgeo
