#include "netgeo/Defaults.h"

#include <cstdlib>
#include <filesystem>

namespace netgeo {

namespace {

// Where the installation that holds the running executable keeps the database; empty when
// the executable cannot be told.
std::filesystem::path installedDatabasePath() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty())
        return {};
    return executable.parent_path().parent_path() / TRACEMAP_GEODB_RELATIVE;
}

} // namespace

std::string builtInDatabasePath() {
    const std::filesystem::path installed = installedDatabasePath();
    std::error_code error;
    if (!installed.empty() && std::filesystem::exists(installed, error))
        return installed.string();
    return TRACEMAP_BUILD_GEODB;
}

std::string defaultDatabasePath() {
    const char* fromEnvironment = std::getenv("TRACEMAP_GEODB");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;
    return builtInDatabasePath();
}

} // namespace netgeo
