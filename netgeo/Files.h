#pragma once

#include <string>

namespace netgeo {

// Why the file at path cannot serve as a data file ("cannot be read: <reason>", a directory
// or a device among the reasons), or an empty text when it can.
std::string dataFileProblem(const std::string& path);

// Raises this process's soft limit of open files to its hard limit, so that a server with
// many clients (and a window with its own files beside it) does not run out first.
void raiseOpenFileLimit();

} // namespace netgeo
