#include "netgeo/names/Hostname.h"

#include "netgeo/HostnameSyntax.h"

namespace netgeo::names {

Hostname::Hostname(std::string_view name) {
    if (name.ends_with('.'))
        name.remove_suffix(1);
    if (!isHostnameSyntax(name))
        return;
    std::size_t start = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '.') {
            labels_[count++] = std::string_view(buffer_.data() + start, i - start);
            if (i < name.size())
                buffer_[i] = '.';
            start = i + 1;
            continue;
        }
        const char c = name[i];
        buffer_[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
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
