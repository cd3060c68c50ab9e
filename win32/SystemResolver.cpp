// The system resolver: glibc's reentrant gethostbyname_r and gethostbyaddr_r, and its
// getaddrinfo and getnameinfo (reentrant as they are).
// The C library's headers come first: WinSock.h defines AF_INET only where they have not.
#include <netdb.h>
#include <sys/socket.h>

#include "win32/Resolver.h"
#include "win32/WinSock.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace win32 {

namespace {

constexpr std::size_t FirstBuffer = 2048;
constexpr std::size_t LargestBuffer = 1 << 20;

int WinSockError(int hostError) {
    switch (hostError) {
    case HOST_NOT_FOUND:
        return WSAHOST_NOT_FOUND;
    case TRY_AGAIN:
        return WSATRY_AGAIN;
    case NO_RECOVERY:
        return WSANO_RECOVERY;
    case NO_DATA:
        return WSANO_DATA;
    default:
        return WSANO_RECOVERY;
    }
}

void Copy(const ::hostent& from, HostData& to) {
    to.name = from.h_name != nullptr ? from.h_name : "";
    for (char** alias = from.h_aliases; alias != nullptr && *alias != nullptr; ++alias)
        to.aliases.emplace_back(*alias);
    if (from.h_addrtype != AF_INET || from.h_length != 4)
        return;
    for (char** address = from.h_addr_list; address != nullptr && *address != nullptr; ++address) {
        IPAddr value = 0;
        std::memcpy(&value, *address, sizeof value);
        to.addresses.push_back(value);
    }
}

int WinSockErrorOfAddressInfo(int error) {
    switch (error) {
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
    case EAI_FAMILY:
        return WSAEAFNOSUPPORT;
    case EAI_MEMORY:
        return WSA_NOT_ENOUGH_MEMORY;
    default:
        return WSANO_RECOVERY;
    }
}

// Calls a glibc *_r look-up, growing its buffer while it asks for more room.
template <class Lookup> int Ask(Lookup lookup, HostData& host) {
    std::vector<char> buffer(FirstBuffer);
    for (;;) {
        ::hostent entry{};
        ::hostent* result = nullptr;
        int hostError = 0;
        const int rc = lookup(&entry, buffer.data(), buffer.size(), &result, &hostError);
        if (rc == ERANGE && buffer.size() < LargestBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || result == nullptr)
            return WinSockError(rc != 0 && hostError == 0 ? NO_RECOVERY : hostError);
        Copy(*result, host);
        return 0;
    }
}

class GlibcResolver : public Resolver {
public:
    int ByName(const std::string& name, HostData& host) override {
        return Ask(
            [&](::hostent* entry, char* buffer, std::size_t size, ::hostent** result,
                int* hostError) {
                return ::gethostbyname2_r(name.c_str(), AF_INET, entry, buffer, size, result,
                                          hostError);
            },
            host);
    }

    int ByAddress(IPAddr address, HostData& host) override {
        return Ask(
            [&](::hostent* entry, char* buffer, std::size_t size, ::hostent** result,
                int* hostError) {
                return ::gethostbyaddr_r(&address, sizeof address, AF_INET, entry, buffer, size,
                                         result, hostError);
            },
            host);
    }

    int Addresses(const std::string& name, int family, AddressData& host) override {
        ::addrinfo hints{};
        hints.ai_family = family;
        hints.ai_flags = AI_CANONNAME;
        hints.ai_socktype = SOCK_DGRAM; // one record per address
        ::addrinfo* result = nullptr;
        const int error = ::getaddrinfo(name.c_str(), nullptr, &hints, &result);
        if (error != 0)
            return WinSockErrorOfAddressInfo(error);
        if (result->ai_canonname != nullptr)
            host.canonicalName = result->ai_canonname;
        for (const ::addrinfo* entry = result; entry != nullptr; entry = entry->ai_next) {
            HostAddress address;
            address.family = entry->ai_family;
            if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
                sockaddr_in in{};
                std::memcpy(&in, entry->ai_addr, sizeof in);
                address.address = in.sin_addr.s_addr;
            } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
                sockaddr_in6 in6{};
                std::memcpy(&in6, entry->ai_addr, sizeof in6);
                std::memcpy(address.address6.data(), &in6.sin6_addr, 16);
            } else {
                continue;
            }
            host.addresses.push_back(address);
        }
        ::freeaddrinfo(result);
        return host.addresses.empty() ? WSANO_DATA : 0;
    }

    int ByAddress6(const IPv6Address& address, std::string& name) override {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        std::memcpy(&in6.sin6_addr, address.data(), 16);
        char found[NI_MAXHOST] = {};
        const int error = ::getnameinfo(reinterpret_cast<const sockaddr*>(&in6), sizeof in6, found,
                                        sizeof found, nullptr, 0, NI_NAMEREQD);
        if (error != 0)
            return WinSockErrorOfAddressInfo(error);
        name = found;
        return 0;
    }
};

} // namespace

// Never destroyed: a probe thread may still ask it while the program exits.
Resolver& SystemResolver() {
    static auto* resolver = new GlibcResolver;
    return *resolver;
}

} // namespace win32
