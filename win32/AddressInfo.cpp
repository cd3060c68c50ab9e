// getaddrinfo, freeaddrinfo and getnameinfo on the platform's resolver.
#include "win32/Platform.h"
#include "win32/Resolver.h"
#include "win32/WinSock.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace win32 {

namespace {

// Longest name a DNS look-up can carry.
constexpr std::size_t MaxNameLength = 255;

// One record with its socket address; freeaddrinfo deletes what getaddrinfo made, record by
// record, with the official name that the first one may carry.
struct Record {
    addrinfo info{};        // first: a record is found again from its addrinfo
    sockaddr_in6 address{}; // large enough for both families
};
static_assert(std::is_standard_layout_v<Record>);
static_assert(sizeof(sockaddr_in6) >= sizeof(sockaddr_in));

Record* RecordOf(addrinfo* info) {
    return reinterpret_cast<Record*>(info);
}

addrinfo* NewRecord(const HostAddress& host, const addrinfo& hints, USHORT port) {
    auto* record = new Record;
    record->info.ai_family = host.family;
    record->info.ai_socktype = hints.ai_socktype;
    record->info.ai_protocol = hints.ai_protocol;
    if (host.family == AF_INET) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = port;
        in.sin_addr.s_addr = host.address;
        std::memcpy(&record->address, &in, sizeof in);
        record->info.ai_addrlen = sizeof in;
    } else {
        record->address.sin6_family = AF_INET6;
        record->address.sin6_port = port;
        std::memcpy(&record->address.sin6_addr, host.address6.data(), 16);
        record->info.ai_addrlen = sizeof(sockaddr_in6);
    }
    record->info.ai_addr = reinterpret_cast<sockaddr*>(&record->address);
    return &record->info;
}

// A port number of 0 to 65535 in decimal, in network byte order.
bool ReadPort(const char* text, USHORT& port) {
    if (*text == '\0' || std::strlen(text) > 5)
        return false;
    unsigned value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    if (value > 65535)
        return false;
    port = htons(static_cast<USHORT>(value));
    return true;
}

// An address text of the requested family (or either) is its own host.
bool ReadAddress(const char* text, int family, HostAddress& host) {
    if (family != AF_INET6 && inet_pton(AF_INET, text, &host.address) == 1) {
        host.family = AF_INET;
        return true;
    }
    if (family != AF_INET && inet_pton(AF_INET6, text, host.address6.data()) == 1) {
        host.family = AF_INET6;
        return true;
    }
    return false;
}

bool AnyAddressText(const char* text) {
    HostAddress ignored;
    return ReadAddress(text, AF_UNSPEC, ignored);
}

int Fail(int error) {
    WSASetLastError(error);
    return error;
}

// Copies text into a caller's buffer of the given size, or says it does not fit.
bool CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    if (text.size() + 1 > size)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

int getaddrinfo(LPCSTR nodeName, LPCSTR serviceName, const ADDRINFOA* hints, PADDRINFOA* result) {
    if (result == nullptr)
        return Fail(WSAEFAULT);
    *result = nullptr;
    addrinfo wanted{};
    if (hints != nullptr)
        wanted = *hints;
    if (wanted.ai_family != AF_UNSPEC && wanted.ai_family != AF_INET &&
        wanted.ai_family != AF_INET6)
        return Fail(WSAEAFNOSUPPORT);
    if ((wanted.ai_flags & ~(AI_PASSIVE | AI_CANONNAME | AI_NUMERICHOST)) != 0)
        return Fail(WSAEINVAL);
    if (nodeName == nullptr)
        return Fail(WSAHOST_NOT_FOUND);
    USHORT port = 0;
    if (serviceName != nullptr && !ReadPort(serviceName, port))
        return Fail(WSATYPE_NOT_FOUND);
    if (WSAStartupCount() == 0)
        return Fail(WSANOTINITIALISED);

    AddressData host;
    HostAddress literal;
    if (ReadAddress(nodeName, wanted.ai_family, literal)) {
        host.canonicalName = nodeName;
        host.addresses.push_back(literal);
    } else {
        const std::size_t length = std::strlen(nodeName);
        // An address of the other family, a numeric-only request for a name, an empty or an
        // overlong name: none of them is handed to the name service.
        if (AnyAddressText(nodeName))
            return Fail(WSANO_DATA);
        if ((wanted.ai_flags & AI_NUMERICHOST) != 0 || length == 0 || length > MaxNameLength)
            return Fail(WSAHOST_NOT_FOUND);
        const int error = CurrentPlatform().resolver->Addresses(nodeName, wanted.ai_family, host);
        if (error != 0)
            return Fail(error);
        if (host.addresses.empty())
            return Fail(WSANO_DATA);
    }

    addrinfo* first = nullptr;
    addrinfo** next = &first;
    for (const HostAddress& address : host.addresses) {
        if (address.family != AF_INET && address.family != AF_INET6)
            continue;
        if (wanted.ai_family != AF_UNSPEC && address.family != wanted.ai_family)
            continue;
        *next = NewRecord(address, wanted, port);
        next = &(*next)->ai_next;
    }
    if (first == nullptr)
        return Fail(WSANO_DATA);
    if ((wanted.ai_flags & AI_CANONNAME) != 0) {
        const std::string& name = host.canonicalName.empty() ? nodeName : host.canonicalName;
        first->ai_canonname = new char[name.size() + 1];
        std::memcpy(first->ai_canonname, name.c_str(), name.size() + 1);
    }
    *result = first;
    return 0;
}

void freeaddrinfo(PADDRINFOA addressInfo) {
    while (addressInfo != nullptr) {
        addrinfo* next = addressInfo->ai_next;
        delete[] addressInfo->ai_canonname;
        delete RecordOf(addressInfo);
        addressInfo = next;
    }
}

int getnameinfo(const sockaddr* address, socklen_t addressLength, LPSTR host, DWORD hostLength,
                LPSTR service, DWORD serviceLength, INT flags) {
    if (address == nullptr)
        return Fail(WSAEFAULT);
    if (address->sa_family != AF_INET && address->sa_family != AF_INET6)
        return Fail(WSAEAFNOSUPPORT);
    const bool six = address->sa_family == AF_INET6;
    if (addressLength < static_cast<socklen_t>(six ? sizeof(sockaddr_in6) : sizeof(sockaddr_in)))
        return Fail(WSAEFAULT);
    if ((host == nullptr || hostLength == 0) && (service == nullptr || serviceLength == 0))
        return Fail(WSAHOST_NOT_FOUND);
    if (WSAStartupCount() == 0)
        return Fail(WSANOTINITIALISED);

    sockaddr_in in{};
    sockaddr_in6 in6{};
    if (six)
        std::memcpy(&in6, address, sizeof in6);
    else
        std::memcpy(&in, address, sizeof in);

    if (service != nullptr && serviceLength != 0) {
        const USHORT port = ntohs(six ? in6.sin6_port : in.sin_port);
        if (!CopyOut(std::to_string(port), service, serviceLength))
            return Fail(WSAEFAULT);
    }
    if (host == nullptr || hostLength == 0)
        return 0;

    char text[INET6_ADDRSTRLEN];
    if (six)
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    else
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    std::string name;
    if ((flags & NI_NUMERICHOST) == 0) {
        // The unspecified address (what a time-out reports) belongs to no host.
        IPv6Address address6{};
        std::memcpy(address6.data(), &in6.sin6_addr, 16);
        const bool unspecified = six ? address6 == IPv6Address{} : in.sin_addr.s_addr == 0;
        if (!unspecified) {
            Resolver& resolver = *CurrentPlatform().resolver;
            if (six) {
                if (resolver.ByAddress6(address6, name) != 0)
                    name.clear();
            } else {
                HostData found;
                if (resolver.ByAddress(in.sin_addr.s_addr, found) == 0)
                    name = found.name;
            }
        }
        if (name.empty() && (flags & NI_NAMEREQD) != 0)
            return Fail(WSAHOST_NOT_FOUND);
    }
    if (name.empty())
        name = text;
    if (!CopyOut(name, host, hostLength))
        return Fail(WSAEFAULT);
    return 0;
}

} // namespace win32
