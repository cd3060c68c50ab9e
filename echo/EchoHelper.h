// The echo helper: a small program of its own that holds cap_net_raw and sends echo
// requests for a user who may open no ICMP socket (see echo/EchoProtocol.h).
#pragma once

#include "echo/EchoEngine.h"
#include "echo/EchoProtocol.h"
#include "echo/ProbeChannel.h"

#include <memory>
#include <string>

namespace win32 {

// Where the echo layer takes the helper from: libexec/ of the installation that the running
// program belongs to (PREFIX/bin/.. ), else the program's own folder (the build tree). When
// neither holds it, the installed place.
std::string EchoHelperPath();

// Starts the helper at the path as the channel's own child process. Null with
// ERROR_ACCESS_DENIED when it cannot open its raw socket (it lacks its capability) or is
// not there, ERROR_REVISION_MISMATCH when it speaks a version of the protocol that this layer
// does not (versions 1 and 2 serve IPv4), ERROR_GEN_FAILURE when it could not give up its
// privileges or does not greet as it should. The channel carries requests of the one family
// (the other's fail with IP_GENERAL_FAILURE); for IPv6 requests, a helper from before IPv6
// (protocol version 1) opens no channel (ERROR_NOT_SUPPORTED). Requests with data are refused
// (IP_GENERAL_FAILURE): the helper sends none; time-outs are cut to 10 s. The helper ends with the
// channel, or when the thread that opened the channel ends.
std::unique_ptr<EchoChannel> OpenEchoHelper(const std::string& path, DWORD& error,
                                            echo::Family family = echo::Family::IPv4);

// Starts the helper for probes in flight together (protocol version 3): null with the errors
// of OpenEchoHelper, or ERROR_REVISION_MISMATCH from a helper that greets as version 1 or 2
// but refuses the switch (one of an older installation).
std::unique_ptr<ProbeChannel> OpenProbeHelper(const std::string& path, const ProbeTarget& target,
                                              DWORD& error);

} // namespace win32
