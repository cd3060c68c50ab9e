// The kernel's filter of a raw ICMP socket by message type. A file of its own: the kernel's
// header that defines it cannot stand beside the C library's <netinet/ip_icmp.h>.
#pragma once

#include <cstdint>

namespace win32::icmp {

// Lets only the ICMP message types whose bits are set in passedTypes (bit n: type n, for
// the types 0 to 31) reach the raw socket; false with errno when the kernel refuses.
bool SetIcmpFilter(int fd, std::uint32_t passedTypes);

} // namespace win32::icmp
