// The private folder of the running program for the browser's capture files.
#pragma once

#include <string>

// The folder, ending in "/": made on first use, readable by the owner alone (mode 0700),
// and removed with its contents when the program ends. Empty when it cannot be made.
const std::string& CaptureFolder();
