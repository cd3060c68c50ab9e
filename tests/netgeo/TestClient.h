#pragma once

#include "LoopbackClient.h"

#include <string>
#include <string_view>

namespace netgeo::test {

using loopback::get;
using loopback::hangBound;
using loopback::HttpResponse;
using loopback::TestConnection;

std::string lookupTarget(std::string_view address);

// The value of key as the desktop program reads it from a reply, through the program's own
// reader (TTracemap::GetReplyValue over the reply's lines).
std::string desktopReadValue(std::string_view reply, std::string_view key);

} // namespace netgeo::test
