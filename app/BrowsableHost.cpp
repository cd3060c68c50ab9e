#include "app/BrowsableHost.h"

#include <QString>
#include <QUrl>

#include <arpa/inet.h>

namespace {

bool IsLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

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

bool IsLabelSyntax(const std::string& host) {
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t labelLength = 0;
    for (const char c : host) {
        if (c == '.') {
            if (labelLength == 0)
                return false;
            labelLength = 0;
        } else if (!IsLabelCharacter(c) || ++labelLength > 63) {
            return false;
        }
    }
    return labelLength > 0;
}

} // namespace

bool IsBrowsableHost(const std::string& host) {
    if (!IsLabelSyntax(host))
        return false;
    if (IsStrictDottedAddress(host))
        return true;
    // "0x7f.1", "2130706433" or "0" are addresses to the URL parser, not names.
    if (IsNumericLabel(host.substr(host.rfind('.') + 1)))
        return false;
    return EqualIgnoringCase(ParsedHost(host), host);
}
