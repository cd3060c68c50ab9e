#include "netgeo/Defaults.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace netgeo {

namespace {

// Where the installation that holds the running executable keeps a data file; empty when
// the executable cannot be told.
std::filesystem::path installedPath(const char* relative) {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty())
        return {};
    return executable.parent_path().parent_path() / relative;
}

std::string builtInPath(const char* relative, const char* buildTreePath) {
    const std::filesystem::path installed = installedPath(relative);
    std::error_code error;
    if (!installed.empty() && std::filesystem::exists(installed, error))
        return installed.string();
    return buildTreePath;
}

std::string fromEnvironmentOr(const char* variable, std::string fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0')
        return value;
    return fallback;
}

} // namespace

std::string builtInDatabasePath() {
    return builtInPath(TRACEMAP_GEODB_RELATIVE, TRACEMAP_BUILD_GEODB);
}

std::string defaultDatabasePath() {
    return fromEnvironmentOr("TRACEMAP_GEODB", builtInDatabasePath());
}

std::string builtInDatabase6Path() {
    return builtInPath(TRACEMAP_GEODB6_RELATIVE, TRACEMAP_BUILD_GEODB6);
}

std::string defaultDatabase6Path() {
    return fromEnvironmentOr("TRACEMAP_GEODB6", builtInDatabase6Path());
}

std::string builtInNetworksPath() {
    return builtInPath(TRACEMAP_ASNDB_RELATIVE, TRACEMAP_BUILD_ASNDB);
}

std::string defaultNetworksPath() {
    return fromEnvironmentOr("TRACEMAP_ASNDB", builtInNetworksPath());
}

bool hostnamesByDefault() {
    const char* value = std::getenv("TRACEMAP_HOSTNAMES");
    return value == nullptr || std::string_view(value) != "off";
}

} // namespace netgeo
