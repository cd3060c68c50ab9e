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

// The compressed text of an IPv6 address (see inet_ntop).
std::string Ipv6Text(const std::uint8_t* bytes) {
    unsigned groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = static_cast<unsigned>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    // The longest run of two or more zero groups; the first of runs of equal length.
    int bestStart = -1;
    int bestLength = 1;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < 8 && groups[end] == 0)
            ++end;
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        i = end;
    }
    // An IPv4-mapped address (::ffff:0:0/96) ends in its dotted IPv4 address.
    const bool mapped = bestStart == 0 && bestLength == 5 && groups[5] == 0xffff;
    const int lastGroup = mapped ? 6 : 8;
    std::string text;
    char part[8];
    for (int i = 0; i < lastGroup;) {
        if (i == bestStart) {
            text += "::";
            i += bestLength;
            continue;
        }
        if (!text.empty() && text.back() != ':')
            text += ':';
        std::snprintf(part, sizeof part, "%x", groups[i]);
        text += part;
        ++i;
    }
    if (mapped) {
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", bytes[12], bytes[13], bytes[14],
                      bytes[15]);
        text += ':';
        text += dotted;
    }
    return text;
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
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
        text = dotted;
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
