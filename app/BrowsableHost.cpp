#include "app/BrowsableHost.h"

#include "netgeo/HostnameSyntax.h"

#include <QString>
#include <QUrl>

#include <arpa/inet.h>

#include <cstdint>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A label that a URL parser reads as a number: all digits, or "0x" and hex digits.
bool IsNumericLabel(const std::string& label) {
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
        for (std::size_t i = 2; i < label.size(); ++i)
            if (!IsHexDigit(label[i]))
                return false;
        return true;
    }
    for (const char c : label)
        if (!IsDigit(c))
            return false;
    return !label.empty();
}

// Four decimal numbers 0..255 without leading zeros, separated by dots.
bool IsStrictDottedAddress(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// The host that the URL parser finds in "http://" and the text.
std::string ParsedHost(const std::string& host) {
    const QUrl url(QStringLiteral("http://") + QString::fromStdString(host), QUrl::StrictMode);
    return url.isValid() ? url.host(QUrl::FullyEncoded).toStdString() : std::string();
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

bool IsSpecialAddress(const std::string& host) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        const std::uint32_t a = ntohl(v4.s_addr);
        return (a >> 24) == 0 || (a >> 24) == 127 || (a >> 16) == 0xA9FE || (a >> 28) == 0xE ||
               (a >> 28) == 0xF;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1)
        return false;
    const unsigned char* b = v6.s6_addr;
    bool leadingZeros = true; // the first 80 bits
    for (int i = 0; i < 10; ++i)
        leadingZeros = leadingZeros && b[i] == 0;
    const bool v4Compatible = leadingZeros && b[10] == 0 && b[11] == 0;
    const bool v4Mapped = leadingZeros && b[10] == 0xFF && b[11] == 0xFF;
    const bool multicast = b[0] == 0xFF;
    const bool linkLocal = b[0] == 0xFE && (b[1] & 0xC0) == 0x80;
    // ::/96 holds the unspecified address and loopback too.
    return v4Compatible || v4Mapped || multicast || linkLocal;
}

bool IsLocalName(const std::string& host) {
    std::string name;
    for (const char c : host)
        name += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    // Names that hosts files give loopback and the other IPv6 addresses of this machine
    // and its link (Debian's, Red Hat's).
    static const char* const hostsFileNames[] = {"localhost.localdomain",
                                                 "localhost4",
                                                 "localhost4.localdomain4",
                                                 "localhost6",
                                                 "localhost6.localdomain6",
                                                 "ip6-localhost",
                                                 "ip6-loopback",
                                                 "ip6-localnet",
                                                 "ip6-mcastprefix",
                                                 "ip6-allnodes",
                                                 "ip6-allrouters",
                                                 "ip6-allhosts"};
    for (const char* known : hostsFileNames)
        if (name == known)
            return true;
    return name == "localhost" || name.ends_with(".localhost");
}

bool IsNeverOpened(const std::string& host) {
    return IsSpecialAddress(host) || IsLocalName(host);
}

std::string BrowserTextFor(const std::string& host) {
    if (IsNeverOpened(host))
        return {};
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return "http:\\\\[" + host + "]/";
    return IsBrowsableHost(host) ? "http:\\\\" + host : std::string();
}

bool IsBrowsableHost(const std::string& host) {
    if (!netgeo::isHostnameSyntax(host))
        return false;
    if (IsStrictDottedAddress(host))
        return true;
    // "0x7f.1", "2130706433" or "0" are addresses to the URL parser, not names.
    if (IsNumericLabel(host.substr(host.rfind('.') + 1)))
        return false;
    return EqualIgnoringCase(ParsedHost(host), host);
}
