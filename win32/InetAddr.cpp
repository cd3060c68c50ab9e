// inet_addr, inet_ntoa, inet_pton and inet_ntop.
// The C library's header first: it reads address texts of both families for inet_pton.
#include <arpa/inet.h>

#include "win32/WinSock.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace win32 {

namespace {

// One part of a dotted address: decimal, octal (leading 0) or hex (leading 0x).
bool ReadPart(const char*& p, unsigned long long& value) {
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    value = 0;
    int digits = 0;
    for (;; ++p, ++digits) {
        const char c = *p;
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        if (digit >= base)
            return false;
        value = value * base + digit;
        if (value > 0xffffffffULL)
            return false;
    }
    return digits > 0;
}

// An IPv4-compatible address (::/96 but for :: and ::x): the C library writes it as
// "::a.b.c.d", the layer as the groups it has, "::102:304".
bool IsIPv4Compatible(const std::uint8_t* bytes) {
    for (int i = 0; i < 12; ++i)
        if (bytes[i] != 0)
            return false;
    return bytes[12] != 0 || bytes[13] != 0;
}

// The compressed text of an IPv6 address (RFC 5952; an IPv4-mapped one ends in its dotted
// IPv4 address).
std::string Ipv6Text(const std::uint8_t* bytes) {
    if (IsIPv4Compatible(bytes)) {
        char text[16];
        std::snprintf(text, sizeof text, "::%x:%x", unsigned(bytes[12] << 8 | bytes[13]),
                      unsigned(bytes[14] << 8 | bytes[15]));
        return text;
    }
    char text[INET6_ADDRSTRLEN];
    return ::inet_ntop(AF_INET6, bytes, text, sizeof text);
}

} // namespace

INT inet_pton(INT family, LPCSTR addressText, PVOID addressBuffer) {
    if (family != AF_INET && family != AF_INET6) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return -1;
    }
    if (addressText == nullptr || addressBuffer == nullptr) {
        WSASetLastError(WSAEFAULT);
        return -1;
    }
    return ::inet_pton(family, addressText, addressBuffer) == 1 ? 1 : 0;
}

LPCSTR inet_ntop(INT family, const void* address, LPSTR buffer, std::size_t bufferSize) {
    if (family != AF_INET && family != AF_INET6) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return nullptr;
    }
    if (address == nullptr || buffer == nullptr) {
        WSASetLastError(WSAEINVAL);
        return nullptr;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(address);
    std::string text;
    if (family == AF_INET) {
        char dotted[INET_ADDRSTRLEN];
        text = ::inet_ntop(AF_INET, bytes, dotted, sizeof dotted);
    } else {
        text = Ipv6Text(bytes);
    }
    if (text.size() + 1 > bufferSize) {
        WSASetLastError(WSAEINVAL);
        return nullptr;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

ULONG inet_addr(const char* cp) {
    if (cp == nullptr)
        return INADDR_NONE;
    unsigned long long parts[4] = {};
    int count = 0;
    const char* p = cp;
    for (;;) {
        if (count == 4 || !ReadPart(p, parts[count]))
            return INADDR_NONE;
        ++count;
        if (*p == '\0')
            break;
        if (*p != '.')
            return INADDR_NONE;
        ++p;
    }
    // The last part fills the bytes the earlier ones leave.
    unsigned long long host = 0;
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 0xff)
            return INADDR_NONE;
        host |= parts[i] << (24 - 8 * i);
    }
    const int lastBits = 32 - 8 * (count - 1);
    if (lastBits < 32 && parts[count - 1] >> lastBits != 0)
        return INADDR_NONE;
    host |= parts[count - 1];
    const auto h = static_cast<std::uint32_t>(host);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(h >> 24),
                                   static_cast<std::uint8_t>(h >> 16),
                                   static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h)};
    ULONG network = 0;
    std::memcpy(&network, bytes, sizeof network);
    return network;
}

char* inet_ntoa(in_addr in) {
    thread_local char text[16];
    std::uint8_t bytes[4];
    std::memcpy(bytes, &in.s_addr, sizeof bytes);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

} // namespace win32
