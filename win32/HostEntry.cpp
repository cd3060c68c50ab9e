// gethostbyname and gethostbyaddr with the calling thread's host entry.
#include "win32/Platform.h"
#include "win32/Resolver.h"
#include "win32/WinSock.h"

#include <array>
#include <cstring>

namespace win32 {

namespace {

// Longest name a DNS look-up can carry.
constexpr std::size_t MaxNameLength = 255;

// Owns what the thread's hostent points at.
struct HostEntry {
    HostData data;
    std::vector<char*> aliases;
    std::vector<std::array<char, 4>> addressBytes;
    std::vector<char*> addresses;
    hostent entry{};

    hostent* Fill(HostData host) {
        data = std::move(host);
        aliases.clear();
        for (std::string& alias : data.aliases)
            aliases.push_back(alias.data());
        aliases.push_back(nullptr);
        addressBytes.assign(data.addresses.size(), {});
        addresses.clear();
        for (std::size_t i = 0; i < data.addresses.size(); ++i) {
            std::memcpy(addressBytes[i].data(), &data.addresses[i], 4);
            addresses.push_back(addressBytes[i].data());
        }
        addresses.push_back(nullptr);
        entry.h_name = data.name.data();
        entry.h_aliases = aliases.data();
        entry.h_addrtype = AF_INET;
        entry.h_length = 4;
        entry.h_addr_list = addresses.data();
        return &entry;
    }
};

thread_local HostEntry threadEntry;

hostent* Result(int error, HostData& host) {
    if (error == 0 && host.addresses.empty())
        error = WSANO_DATA;
    if (error != 0) {
        WSASetLastError(error);
        return nullptr;
    }
    return threadEntry.Fill(std::move(host));
}

} // namespace

hostent* gethostbyname(const char* name) {
    if (name == nullptr) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    if (WSAStartupCount() == 0) {
        WSASetLastError(WSANOTINITIALISED);
        return nullptr;
    }
    const std::size_t length = std::strlen(name);
    // An empty or overlong name names no host; neither is handed to the name service.
    if (length == 0 || length > MaxNameLength) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    HostData host;
    const int error = CurrentPlatform().resolver->ByName(std::string(name, length), host);
    return Result(error, host);
}

hostent* gethostbyaddr(const char* addr, int len, int type) {
    if (addr == nullptr || len != 4) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    if (type != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return nullptr;
    }
    if (WSAStartupCount() == 0) {
        WSASetLastError(WSANOTINITIALISED);
        return nullptr;
    }
    IPAddr address = 0;
    std::memcpy(&address, addr, sizeof address);
    // The unspecified address (what a time-out reports) belongs to no host.
    if (address == 0) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    HostData host;
    const int error = CurrentPlatform().resolver->ByAddress(address, host);
    return Result(error, host);
}

} // namespace win32
