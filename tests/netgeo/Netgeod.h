// netgeod as a process of the test, its standard output and error on pipes.
#pragma once

#include "ChildProcess.h"

#include <string>
#include <vector>

namespace netgeo::test {

inline ChildProcess startNetgeod(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{NETGEOD_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess::Setup setup;
    setup.out = ChildProcess::Stream::Pipe;
    setup.err = ChildProcess::Stream::Pipe;
    return ChildProcess(argv, setup);
}

} // namespace netgeo::test
