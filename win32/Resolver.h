// The name service behind gethostbyname, gethostbyaddr, getaddrinfo and getnameinfo. The
// system resolver asks the C library (its reentrant calls: /etc/hosts, DNS, as
// nsswitch.conf says); tests install their own tables in its place.
#pragma once

#include "echo/EchoEngine.h"
#include "win32/IcmpAPI.h"

#include <string>
#include <vector>

namespace win32 {

struct HostData {
    std::string name; // the official name
    std::vector<std::string> aliases;
    std::vector<IPAddr> addresses; // network byte order, as given (repeats too), at least one
};

// One address of a forward look-up of either family.
struct HostAddress {
    int family = 0;         // AF_INET or AF_INET6
    IPAddr address = 0;     // AF_INET: network byte order
    IPv6Address address6{}; // AF_INET6
};

struct AddressData {
    std::string canonicalName;          // empty when the name service tells none
    std::vector<HostAddress> addresses; // in the name service's order, repeats too; at least one
};

class Resolver {
public:
    virtual ~Resolver() = default;
    // 0 with the host filled in, or a WinSock error (WSAHOST_NOT_FOUND, WSATRY_AGAIN, ...).
    virtual int ByName(const std::string& name, HostData& host) = 0;
    virtual int ByAddress(IPAddr address, HostData& host) = 0;
    // The addresses of a name of family AF_INET, AF_INET6 or (AF_UNSPEC) both; 0 or a
    // WinSock error (WSANO_DATA: the name has no address of that family).
    virtual int Addresses(const std::string& name, int family, AddressData& host) = 0;
    // The name of an IPv6 address; 0 or a WinSock error (WSAHOST_NOT_FOUND: it has none).
    virtual int ByAddress6(const IPv6Address& address, std::string& name) = 0;
};

Resolver& SystemResolver();

} // namespace win32
