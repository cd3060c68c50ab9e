// The echo helper: a small program of its own that holds cap_net_raw and sends echo
// requests for a user who may open no ICMP socket (see win32/EchoProtocol.h).
#pragma once

#include <string>

namespace win32 {

// Where the echo layer takes the helper from: libexec/ of the installation that the running
// program belongs to (PREFIX/bin/.. ), else the program's own folder (the build tree). When
// neither holds it, the installed place.
std::string EchoHelperPath();

} // namespace win32
