#pragma once

#include "netgeo/Service.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace netgeo {

// A command line that netgeod cannot use; what() is one line for stderr.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    ServiceOptions options;
    bool help = false;
    bool version = false;
};

// Reads netgeod's arguments (without the program name). Defaults: listen on
// 127.0.0.1:8080, one thread per core, the database must open. Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace netgeo
