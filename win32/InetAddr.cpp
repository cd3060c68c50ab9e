// inet_addr and inet_ntoa.
#include "win32/WinSock.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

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

} // namespace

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
