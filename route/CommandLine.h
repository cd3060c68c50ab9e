// The program's command line: an optional saved route to show, or --help.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum Action { Run, Help, Version, Fail } What = Run;
    std::string RouteFile; // empty: open no route
    std::string Error;     // with Fail: what is wrong, in German
    std::string Origin;    // --origin LAT,LON: where the route starts; empty: estimated
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
std::string CommandLineHelp(const std::string& program);
