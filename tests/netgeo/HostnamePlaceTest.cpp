// The router-name rules: each operator's style, the pitfalls (operator codes that are not
// IATA codes, customer labels, words that only look like codes, a country that disagrees),
// hostile names, and the consistency of the tables.

#include "netgeo/HostnamePlace.h"
#include "netgeo/names/Blocklist.h"
#include "netgeo/names/Codes.h"
#include "netgeo/names/OperatorRules.h"
#include "netgeo/names/Places.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using netgeo::placeByHostname;

struct Case {
    const char* name;
    const char* city; // GeoNames' name, as the reply carries it
    const char* country;
};

void expectPlaces(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const auto place = placeByHostname(c.name);
        if (!place) {
            ADD_FAILURE() << c.name << ": nothing, want " << c.city;
            continue;
        }
        EXPECT_EQ(place->city, c.city) << c.name;
        EXPECT_EQ(place->country, c.country) << c.name;
    }
}

void expectNothing(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const auto place = placeByHostname(name);
        EXPECT_FALSE(place) << name.substr(0, 80) << ": placed in " << place->city;
    }
}

TEST(HostnamePlace, EachOperatorsStyleGivesTheRoutersCity) {
    expectPlaces({
        {"ae-1-60.edge2.Washington12.Level3.net", "Washington", "US"},
        {"lag-21.ear3.Houston1.net.lumen.tech", "Houston", "US"},
        {"be2021.ccr21.iad02.atlas.cogentco.com", "Ashburn", "US"},
        {"ae-4.r21.asbnva02.us.bb.gin.ntt.net", "Ashburn", "US"},
        {"ae-1.r25.frnkge08.de.bb.gin.ntt.net", "Frankfurt am Main", "DE"},
        {"kbn-b4-link.ip.twelve99.net", "Copenhagen", "DK"},
        {"s-b3-link.telia.net", "Stockholm", "SE"},
        {"100ge16-2.core1.kcm1.he.net", "Kansas City", "US"},
        {"ae9.cr3-sea2.ip4.gtt.net", "Seattle", "US"},
        {"ae1.cs2.ewr1.us.eth.zayo.com", "Newark", "US"},
        {"if-ae-9-2.tcore2.svq-singapore.as6453.net", "Singapore", "SG"},
        {"ae4-0-grtbcnno1.red.telefonica-wholesale.net", "Barcelona", "ES"},
        {"HundredGE0-5-0-0.br02.hkg15.pccwbtn.net", "Hong Kong", "HK"},
        {"ae40-0.pastr2.paris.opentransit.net", "Paris", "FR"},
        {"hh-ea3-i.HH.DE.NET.DTAG.DE", "Hamburg", "DE"},
        {"ae3-xcr1.lsw.cw.net", "London", "GB"},
        {"et7-1-0.franco32.fra.seabone.net", "Frankfurt am Main", "DE"},
        {"at-vie15b-ri1-ae-7-0.aorta.net", "Vienna", "AT"},
        // Older domains of the same operators.
        {"xe-0-0-0.fra21.ip4.tinet.net", "Frankfurt am Main", "DE"},
        {"ae3.mpr1.lhr3.uk.above.net", "London", "GB"},
    });
}

TEST(HostnamePlace, FillsTheLocationAsTheDatabaseDoes) {
    const auto place = placeByHostname("ae-2-3602.ear4.Frankfurt1.Level3.net");
    ASSERT_TRUE(place);
    EXPECT_NEAR(place->latitude, 50.11, 0.05);
    EXPECT_NEAR(place->longitude, 8.68, 0.05);
    EXPECT_EQ(place->city, "Frankfurt am Main");
    EXPECT_EQ(place->state, "Hesse");
    EXPECT_EQ(place->country, "DE");
    // Names with letters outside ASCII reach the reply transliterated, as the database's do.
    const auto cologne = placeByHostname("k-eb2-i.K.DE.NET.DTAG.DE");
    ASSERT_TRUE(cologne);
    EXPECT_EQ(cologne->city, "Koeln");
}

TEST(HostnamePlace, OperatorCodesGoThroughTheOperatorsTableBeforeIata) {
    expectPlaces({
        // "ash" is Nashua's airport; at these carriers it is Ashburn.
        {"100ge7-1.core2.ash1.he.net", "Ashburn", "US"},
        {"ash-bb4-link.ip.twelve99.net", "Ashburn", "US"},
        {"TenGE0-1-0-0.br01.ash01.pccwbtn.net", "Ashburn", "US"},
        // Arelion's "san" is San Antonio, not San Diego's airport.
        {"san-b2-link.ip.twelve99.net", "San Antonio", "US"},
        // "sjo" is Costa Rica's airport; PCCW and Arelion mean San Jose, California.
        {"HundredGE0-2-0-0.br03.sjo01.pccwbtn.net", "San Jose", "US"},
        {"sjo-b23-link.ip.twelve99.net", "San Jose", "US"},
        // Arelion's "las" is Los Angeles, not Las Vegas.
        {"las-b3-link.ip.twelve99.net", "Los Angeles", "US"},
    });
    expectNothing({
        // One operator's code means nothing at another.
        "100ge1-1.core1.ffm1.he.net",       // Arelion's Frankfurt
        "ae-1.r20.fra01.de.bb.gin.ntt.net", // NTT writes six letters
        "xe-1.cr1-kbn1.ip4.gtt.net",        // Arelion's Copenhagen
    });
}

TEST(HostnamePlace, CustomerLabelsLeaveTheRoutersOwnPlace) {
    expectPlaces({
        {"zurich-hosting-ic-123456-adm-b4.ip.twelve99-cust.net", "Amsterdam", "NL"},
        {"BERLIN-DATA.edge7.Frankfurt1.Level3.net", "Frankfurt am Main", "DE"},
        {"PARIS-TELECOM.ear1.London1.net.lumen.tech", "London", "GB"},
        {"te0-0-2-1.nr11.b012345-1.lon13.atlas.cogentco.com", "London", "GB"},
        {"xe-0-0-0.a02.snjsca04.us.ce.gin.ntt.net", "San Jose", "US"},
    });
}

TEST(HostnamePlace, WordsThatLookLikeCodesAreNoPlace) {
    expectNothing({
        "be2063.ccr41.atlas.cogentco.com", // the role "ccr" is Concord's airport code
        "ae-1.bar1.sat2.he.net",           // "bar" and "sat" are airport codes too
        "xe-1.man1.core2.he.net",          // "man" is Manchester's
        "ae-1-60.edge2.Level3.net",        // no city: "edge" is a role
        "ae1.ear3.cw.net",
        "xcr1.sat.seabone.net",
        "ae-7.cr1-agg2.ip4.gtt.net",
    });
}

TEST(HostnamePlace, NamesThatNoRuleTakesGiveNothing) {
    expectNothing({
        "100ge1-1.core1.xyz1.he.net",           // a token no table knows
        "ae-1-3.ear1.Atlantis1.Level3.net",     // a city no table knows
        "ae27.cs1.fra6.us.eth.zayo.com",        // Frankfurt is not in the US
        "us-fra01a-rc1-ae-1-0.aorta.net",       // nor here
        "was-sb1-i.WAS.DE.NET.DTAG.DE",         // no German city "WAS"
        "ae-2-3602.ear4.Atlantis1.example.com", // not an operator's domain, no city we know
        "core1.xyz1.fakehe.net",                // a domain only ending in the same letters
        "he.net",
        "dslb-088-064-012-034.088.pools.vodafone-ip.de",
        "p5b0c1d2e.dip0.t-ipconnect.de",
        "localhost",
        "64.125.1.2.IPYX-123456-ZYO.zip.zayo.com",
    });
}

TEST(HostnamePlace, EachNewOperatorsSchemeGivesTheRoutersCity) {
    expectPlaces({
        // A city's name, or a street address of a site.
        {"be-11424-cr02.dallas.tx.ibone.comcast.net", "Dallas", "US"},
        {"be-10114-cr02.56marietta.ga.ibone.comcast.net", "Atlanta", "US"},
        {"bundle-ether10.win-core10.melbourne.telstra.net", "Melbourne", "AU"},
        {"hr2-tengigabitethernet-12-1.elkgrovech3.savvis.net", "Elk Grove Village", "US"},
        {"core6-hu0-3-0-15.faraday.ukcore.bt.net", "London", "GB"},
        // City and state letters, alone or around a router's number.
        {"cr2.dlstx.ip.att.net", "Dallas", "US"},
        {"cgcil403igs.ip.att.net", "Chicago", "US"},
        {"lag-15-10.chcgildt87w-bcr00.netops.charter.com", "Chicago", "US"},
        {"lag-46.mcr11rochnyei.netops.charter.com", "Rochester", "US"},
        {"P10-1.PITBPA-LCR-02.verizon-gni.net", "Pittsburgh", "US"},
        // Metro codes with a number, a router's number before them, or a code and a country.
        {"0.ae1.BR2.IAD8.ALTER.NET", "Ashburn", "US"},
        {"0.ae4.pr1.dca10.tbone.rr.com", "Washington", "US"},
        {"r1gva1.core.init7.net", "Geneva", "CH"},
        {"lga34s18-in-f14.1e100.net", "New York City", "US"},
        {"ae2-298.RT.BM.SPB.RU.retn.net", "Saint Petersburg", "RU"},
        {"sl-bb21-dc-5-0-0.sprintlink.net", "Washington", "US"},
        // The operator's own letters for a site.
        {"fourhundredge-0-0-0-0.4079.core1.losa.net.internet2.edu", "Los Angeles", "US"},
        {"otejbb205.int-gw.kddi.ne.jp", "Tokyo", "JP"},
        {"popl-bb-1c-ae14-0.network.virginmedia.net", "London", "GB"},
    });
    expectNothing({
        "whitedwarf-t640.cbbtier3.att.net", // AT&T's lab, no site
        "sl-vnpti-936487-0.sprintlink.net", // a customer's name
        "GW-ERTelecom.retn.net",
        "ae1-499.RT.SRV.SPB.SE.retn.net", // Saint Petersburg is not in Sweden
        "unknown.telstraglobal.net",
        "lg-in-f100.1e100.net",
    });
}

TEST(HostnamePlace, DomainsWithoutARuleGiveOnlyAWholeCityOrACodeWithANumber) {
    expectPlaces({
        {"tokyo-dc-rm-ae4-vlan10.s4.sinet.ad.jp", "Tokyo", "JP"},
        {"ip20.c12.sanfrancisco.ca.us.psi.net", "San Francisco", "US"},
        {"ge2-8.r01.sin01.ne.com.sg", "Singapore", "SG"},
        {"ae15-0.lon10.core-backbone.com", "London", "GB"},
        {"ae-2-3602.ear4.Frankfurt1.example.com", "Frankfurt am Main", "DE"},
    });
    expectNothing({
        "core1.fra.example.net",     // a code without a number
        "core1.fra1.example.us",     // Frankfurt is not in the United States
        "paris.example.de",          // nor Paris in Germany
        "router.sydney.com",         // the domain's own name is not read
        "ge-0-0-0.bar1.example.net", // words that only look like codes
        "host.tokyo",                // too short to have a router's label
    });
}

TEST(HostnamePlace, HostileNamesAreRefusedOrReadSafely) {
    const std::string huge(10 * 1024, 'a');
    std::string longLabel(64, 'a');
    expectNothing({
        "",
        ".",
        "..",
        huge,
        huge + ".he.net",
        "core1.fra1." + huge + ".he.net",
        std::string("core1.fra1\0.he.net", 18),
        "core1.fra1 .he.net",
        "core1.fr\xc3\xa4"
        "1.he.net",
        "core1.fra1.he.net\n",
        "core1..fra1.he.net",
        ".core1.fra1.he.net",
        "core1.fra1.he.net..",
        longLabel + ".fra1.he.net",
        "\xff\xfe\x80.twelve99.net",
        "-.-.-.he.net",
        "ffm-b-link.ip.twelve99.net",
        "-b1.ip.twelve99.net",
        "grt.red.telefonica-wholesale.net",
        "x.DE.NET.DTAG.DE",
        "-.aorta.net",
    });
    expectPlaces({
        {"100GE9-1.CORE1.FRA1.HE.NET.", "Frankfurt am Main", "DE"},
        {"core_1.fra1.he.net", "Frankfurt am Main", "DE"},
        {(std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
          std::string(49, 'd') + ".fra1.he.net")
             .c_str(),
         "Frankfurt am Main", "DE"},
    });
    // One byte more than DNS carries.
    expectNothing({std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') +
                   "." + std::string(50, 'd') + ".fra1.he.net"});
}

TEST(Blocklist, RolesAndStructureWordsAreBlockedAndPlaceCodesAreNot) {
    for (const char* word : {"ccr", "ear", "bar", "sat", "man", "core", "edge", "agg", "br", "cr",
                             "com", "net", "dsl", "cpe", "cust", "xe", "link", "vlan"})
        EXPECT_TRUE(netgeo::names::isBlocked(word)) << word;
    for (const char* word : {"fra", "lon", "ams", "iad", "ash", "sjc", "", "frankfurt", "CCR"})
        EXPECT_FALSE(netgeo::names::isBlocked(word)) << word;
}

TEST(PlaceTables, EveryCodeLeadsToAPlaceAndNoSharedCodeIsBlocked) {
    using namespace netgeo::names;
    for (const Place& place : places()) {
        EXPECT_GE(place.latitude, -90) << place.key;
        EXPECT_LE(place.latitude, 90) << place.key;
        EXPECT_GE(place.longitude, -180) << place.key;
        EXPECT_LE(place.longitude, 180) << place.key;
        EXPECT_FALSE(place.latitude == 0 && place.longitude == 0) << place.key;
        EXPECT_EQ(place.country.size(), 2u) << place.key;
    }
    for (const CodeEntry& entry : metroCodes()) {
        EXPECT_TRUE(placeByKey(entry.key)) << entry.code;
        EXPECT_FALSE(isBlocked(entry.code)) << entry.code << " could never answer";
    }
    for (const CodeEntry& entry : cityAliases())
        EXPECT_TRUE(placeByKey(entry.key)) << entry.code;
    std::set<std::string_view> domains;
    for (const OperatorRule& rule : operatorRules()) {
        EXPECT_FALSE(rule.domains[0].empty()) << rule.name;
        for (const std::string_view domain : rule.domains) {
            if (!domain.empty()) {
                EXPECT_TRUE(domains.insert(domain).second) << domain << " twice";
            }
        }
        for (const CodeEntry& entry : rule.codes)
            EXPECT_TRUE(placeByKey(entry.key)) << rule.name << ": " << entry.code;
    }
    EXPECT_GE(operatorRules().size(), 15u);
}

} // namespace
