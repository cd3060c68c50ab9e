#include "netgeo/names/Blocklist.h"

#include <algorithm>

namespace netgeo::names {
namespace {

constexpr std::string_view words[] = {
    "access",  "adsl", "ae",     "agg",     "aggr",     "agr",    "ar",   "asr",  "bar",    "bb",
    "bbr",     "bcr",  "bdr",    "be",      "bng",      "border", "br",   "bras", "bundle", "cable",
    "car",     "ccr",  "cgn",    "cmts",    "com",      "cor",    "core", "cpe",  "cr",     "crs",
    "cs",      "csr",  "csw",    "cust",    "customer", "dhcp",   "dist", "dr",   "dsl",    "dyn",
    "dynamic", "ear",  "ebr",    "edge",    "er",       "esr",    "et",   "eth",  "fiber",  "fibre",
    "ge",      "gig",  "gin",    "gw",      "host",     "hu",     "ic",   "ip",   "ipv",    "lag",
    "lan",     "link", "lns",    "lo",      "loop",     "man",    "mcs",  "mgmt", "mpr",    "mx",
    "net",     "nr",   "olt",    "org",     "pe",       "peer",   "pool", "pos",  "ppp",    "ptp",
    "rc",      "rcr",  "ri",     "rr",      "rtr",      "sar",    "sat",  "sr",   "static", "sw",
    "tcore",   "te",   "tengig", "transit", "vdsl",     "vl",     "vlan", "wan",  "xcr",    "xe",
};

} // namespace

bool isBlocked(std::string_view word) {
    static_assert(std::ranges::is_sorted(words));
    return std::ranges::binary_search(words, word);
}

} // namespace netgeo::names
