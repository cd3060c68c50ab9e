#include "netgeo/names/Hostname.h"

namespace netgeo::names {
namespace {

constexpr std::size_t maxLabel = 63;

bool allowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

Hostname::Hostname(std::string_view name) {
    if (name.ends_with('.'))
        name.remove_suffix(1);
    if (name.empty() || name.size() > maxSize)
        return;
    std::size_t start = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '.') {
            if (i == start || i - start > maxLabel)
                return;
            labels_[count++] = std::string_view(buffer_.data() + start, i - start);
            if (i < name.size())
                buffer_[i] = '.';
            start = i + 1;
            continue;
        }
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (!allowed(c))
            return;
        buffer_[i] = c;
    }
    size_ = name.size();
    count_ = count;
}

std::span<const std::string_view> Hostname::labelsBefore(std::string_view domain) const {
    const std::string_view name = text();
    if (count_ == 0 || domain.empty() || name.size() <= domain.size() + 1 ||
        !name.ends_with(domain) || name[name.size() - domain.size() - 1] != '.')
        return {};
    std::size_t domainLabels = 1;
    for (const char c : domain)
        domainLabels += c == '.' ? 1 : 0;
    return labels().first(count_ - domainLabels);
}

} // namespace netgeo::names
