#include "netgeo/Defaults.h"

#include <cstdlib>

namespace netgeo {

std::string builtInDatabasePath() {
    return TRACEMAP_DEFAULT_GEODB;
}

std::string defaultDatabasePath() {
    const char* fromEnvironment = std::getenv("TRACEMAP_GEODB");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;
    return builtInDatabasePath();
}

} // namespace netgeo
