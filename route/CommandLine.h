// The program's command line: an optional saved route to show, --help, --version, or a route
// report without a window (--report).
#pragma once

#include <string>
#include <vector>

// What --report asks for (see CommandLineHelp).
struct ReportRequest {
    std::string Target; // HOST, or FILE: a saved route (.json, .csv) located afresh
    int Rounds = 10;
    double Interval = 1; // seconds between the starts of two rounds
    int MaxTtl = 50;
    int MaxSilent = 5;
    enum Format { Text, Json, Csv } Output = Text;
    bool Wide = false;
    std::string Png; // empty: no picture
    int Scale = 1;
    bool Fit = false;
};

// The exit statuses of a report (documented in --help and tracemap.1).
enum ReportStatus : int {
    ReportDone = 0,
    ReportUsage = 2,       // a wrong option or value
    ReportNoRoute = 3,     // the host was not found, or FILE is no readable route
    ReportRefused = 4,     // tracing is not allowed (no ICMP socket, no echo helper)
    ReportNoPositions = 5, // geolocation failed (no NetGeo answer, no database)
    ReportNotWritten = 6,  // the picture could not be written
};

struct CommandLine {
    enum Action { Run, Help, Version, Report, Fail } What = Run;
    std::string RouteFile; // empty: open no route
    ReportRequest Request; // with Report
    std::string Error;     // with Fail: what is wrong, in German
    std::string Origin;    // --origin LAT,LON: where the route starts; empty: estimated
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
std::string CommandLineHelp(const std::string& program);
