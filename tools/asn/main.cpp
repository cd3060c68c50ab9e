// asn-table-generator OUTPUT CSV...: the network table that netgeod maps, from the CSV
// ranges of @ip-location-db/asn (asn-ipv4.csv, asn-ipv6.csv). The output is written beside
// its final name and renamed over it, so that a running netgeod never reads half a file.

#include "AsnTable.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: asn-table-generator OUTPUT CSV...\n";
        return 2;
    }
    std::vector<asntable::AsnRange> ranges;
    try {
        for (int i = 2; i < argc; ++i) {
            std::ifstream in(argv[i]);
            if (!in) {
                std::cerr << "asn-table-generator: cannot read " << argv[i] << '\n';
                return 1;
            }
            auto more = asntable::readCsv(in, argv[i]);
            ranges.insert(ranges.end(), std::make_move_iterator(more.begin()),
                          std::make_move_iterator(more.end()));
        }
    } catch (const asntable::CsvError& error) {
        std::cerr << "asn-table-generator: " << error.what() << '\n';
        return 1;
    }
    const asntable::Table table = asntable::buildTable(std::move(ranges));
    const std::string output = argv[1];
    const std::string partial = output + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(table.bytes.data(), static_cast<std::streamsize>(table.bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "asn-table-generator: cannot write " << partial << '\n';
            std::remove(partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::cerr << "asn-table-generator: cannot rename " << partial << " to " << output << '\n';
        std::remove(partial.c_str());
        return 1;
    }
    std::cout << output << ": " << table.ipv4Count << " IPv4 and " << table.ipv6Count
              << " IPv6 ranges";
    if (table.dropped != 0)
        std::cout << ", " << table.dropped << " overlapping ranges left out";
    std::cout << '\n';
    return 0;
}
