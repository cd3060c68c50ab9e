#include "echo/IcmpFilter.h"

#include <linux/icmp.h>
#include <sys/socket.h>

namespace win32::icmp {

bool SetIcmpFilter(int fd, std::uint32_t passedTypes) {
    icmp_filter filter{};
    filter.data = ~passedTypes;
    return setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0;
}

} // namespace win32::icmp
