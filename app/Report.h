// The route report without a window (tracemap --report): probes the route in rounds (or
// reads a saved one), locates its hops through the main window's own geolocation sequence on
// Qt's offscreen platform, and writes the table, the route file or the CSV to standard output
// and, if asked, the window's map as a PNG picture. Failures are told on standard error in
// German; the exit status says which (ReportStatus).
#pragma once

#include "route/CommandLine.h"

// Called instead of the window, before any application object exists.
int RunReport(const ReportRequest& request, int argc, char** argv);
