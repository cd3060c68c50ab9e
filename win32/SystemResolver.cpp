// The system resolver: glibc's reentrant gethostbyname_r and gethostbyaddr_r.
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
};

} // namespace

// Never destroyed: a probe thread may still ask it while the program exits.
Resolver& SystemResolver() {
    static auto* resolver = new GlibcResolver;
    return *resolver;
}

} // namespace win32
