#include "netgeo/AsDatabase.h"

#include "netgeo/AsFormat.h"
#include "netgeo/Files.h"
#include "netgeo/MappedRead.h"
#include "netgeo/Text.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace netgeo {

static_assert(std::endian::native == std::endian::little, "the table is read little-endian");

// What one look-up reads from the mapped file: plain values only (see MappedRead.h).
struct RangeRead {
    const unsigned char* data;
    std::size_t ipv4Count;
    std::size_t ipv6Count;
    std::size_t namesSize;
    bool ipv6;
    std::uint32_t address4;
    std::uint8_t address6[16];
    bool found;
    std::uint32_t number;
    char name[256];
    std::size_t nameSize;
};

namespace {

const unsigned char* namesOf(const RangeRead& read) {
    return read.data + sizeof(AsFileHeader) + read.ipv4Count * sizeof(AsRange4) +
           read.ipv6Count * sizeof(AsRange6);
}

// Copies the name at offset, if the offset and its length byte lie inside the names.
void readName(RangeRead& read, std::uint32_t offset) {
    read.nameSize = 0;
    if (offset >= read.namesSize)
        return;
    const unsigned char* names = namesOf(read);
    const std::size_t size = names[offset];
    if (size > read.namesSize - offset - 1)
        return;
    std::memcpy(read.name, names + offset + 1, size);
    read.nameSize = size;
}

// Orders addresses as the table sorts them: below 0, 0 or above 0.
int compare(std::uint32_t a, std::uint32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

int compare(const std::uint8_t (&a)[16], const std::uint8_t (&b)[16]) {
    return std::memcmp(a, b, 16);
}

// Of the count ranges, the last whose first address is not above the address, if it holds
// the address: its number and name.
template <typename Range, typename Address>
void readRangeOf(RangeRead& read, const unsigned char* ranges, std::size_t count,
                 const Address& address) {
    std::size_t low = 0;
    std::size_t high = count;
    Range range;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        std::memcpy(&range, ranges + middle * sizeof range, sizeof range);
        if (compare(range.first, address) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0)
        return;
    std::memcpy(&range, ranges + (low - 1) * sizeof range, sizeof range);
    if (compare(address, range.last) > 0)
        return;
    read.number = range.number;
    readName(read, range.name);
    read.found = true;
}

void readRange(void* state) {
    RangeRead& read = *static_cast<RangeRead*>(state);
    read.found = false;
    const unsigned char* ranges = read.data + sizeof(AsFileHeader);
    if (!read.ipv6)
        readRangeOf<AsRange4>(read, ranges, read.ipv4Count, read.address4);
    else
        readRangeOf<AsRange6>(read, ranges + read.ipv4Count * sizeof(AsRange4), read.ipv6Count,
                              read.address6);
}

struct HeaderRead {
    const unsigned char* data;
    AsFileHeader header;
};

void readHeader(void* state) {
    HeaderRead& read = *static_cast<HeaderRead*>(state);
    std::memcpy(&read.header, read.data, sizeof read.header);
}

} // namespace

AsDatabase::AsDatabase(const std::string& path, std::function<void()> onFault)
    : onFault_(std::move(onFault)) {
    const std::string label = "network table " + path;
    if (const std::string problem = dataFileProblem(path); !problem.empty()) {
        problem_ = label + " " + problem;
        return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        problem_ = label + " cannot be read: " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    if (size < sizeof(AsFileHeader)) {
        ::close(fd);
        problem_ = label + " cannot be used: it is too short";
        return;
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        problem_ = label + " cannot be mapped: " + std::strerror(errno);
        return;
    }
    HeaderRead read{static_cast<const unsigned char*>(mapped), {}};
    const bool complete = readMapped(readHeader, &read);
    const AsFileHeader& header = read.header;
    const unsigned long long expected =
        sizeof(AsFileHeader) + sizeof(AsRange4) * 1ULL * header.ipv4Count +
        sizeof(AsRange6) * 1ULL * header.ipv6Count + header.namesSize;
    if (!complete || std::memcmp(header.magic, asFileMagic, sizeof header.magic) != 0 ||
        expected != size) {
        ::munmap(mapped, size);
        problem_ = label + (complete ? " cannot be used: it is not a network table of this version"
                                     : " cannot be used: it shrank while opened");
        return;
    }
    data_ = static_cast<const unsigned char*>(mapped);
    size_ = size;
    ipv4Count_ = header.ipv4Count;
    ipv6Count_ = header.ipv6Count;
    namesSize_ = header.namesSize;
}

AsDatabase::~AsDatabase() {
    if (data_ != nullptr)
        ::munmap(const_cast<unsigned char*>(data_), size_);
}

std::optional<Network> AsDatabase::find(std::uint32_t address) const {
    RangeRead read;
    read.ipv6 = false;
    read.address4 = address;
    return lookUp(read);
}

std::optional<Network> AsDatabase::find(const std::array<std::uint8_t, 16>& address) const {
    RangeRead read;
    read.ipv6 = true;
    std::memcpy(read.address6, address.data(), 16);
    return lookUp(read);
}

std::optional<Network> AsDatabase::lookUp(RangeRead& read) const {
    if (data_ == nullptr)
        return std::nullopt;
    read.data = data_;
    read.ipv4Count = ipv4Count_;
    read.ipv6Count = ipv6Count_;
    read.namesSize = namesSize_;
    if (!readMapped(readRange, &read)) {
        if (!damaged_.exchange(true) && onFault_)
            onFault_();
        return std::nullopt;
    }
    // AS 0 stands for "not announced" in the data.
    if (!read.found || read.number == 0)
        return std::nullopt;
    return Network{read.number, sanitize({read.name, read.nameSize})};
}

} // namespace netgeo
