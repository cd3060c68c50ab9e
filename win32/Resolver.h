// The name service behind gethostbyname and gethostbyaddr. The system resolver asks the C
// library (its reentrant calls: /etc/hosts, DNS, as nsswitch.conf says); tests install
// their own tables in its place.
#pragma once

#include "win32/IcmpAPI.h"

#include <string>
#include <vector>

namespace win32 {

struct HostData {
    std::string name; // the official name
    std::vector<std::string> aliases;
    std::vector<IPAddr> addresses; // network byte order, at least one
};

class Resolver {
public:
    virtual ~Resolver() = default;
    // 0 with the host filled in, or a WinSock error (WSAHOST_NOT_FOUND, WSATRY_AGAIN, ...).
    virtual int ByName(const std::string& name, HostData& host) = 0;
    virtual int ByAddress(IPAddr address, HostData& host) = 0;
};

Resolver& SystemResolver();

} // namespace win32
