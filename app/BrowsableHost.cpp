#include "app/BrowsableHost.h"

namespace {

bool IsLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

bool IsBrowsableHost(const std::string& host) {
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
