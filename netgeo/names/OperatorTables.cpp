// The operators' rules and their own codes, written from how each operator names its routers
// in public (looking glasses, network maps, naming guides and the names that traceroutes
// show). An operator's own table comes first; the shared metro codes and city names answer
// only where the rule allows them.

#include "netgeo/names/OperatorRules.h"

#include <algorithm>

namespace netgeo::names {
namespace {

constexpr auto sorted = [](CodeTable table) {
    return std::ranges::is_sorted(table, {}, &CodeEntry::code);
};

// Lumen (Level 3): "ae-2-3602.ear4.Frankfurt1.Level3.net" - the city's name with a number.
constexpr CodeEntry lumen[] = {
    {"washington", "washington"},
};

// Arelion (Telia Carrier): "ffm-bb1-link.ip.twelve99.net" - its own codes.
constexpr CodeEntry arelion[] = {
    {"adm", "amsterdam"},  {"ash", "ashburn"},    {"atl", "atlanta"},    {"bpt", "budapest"},
    {"chi", "chicago"},    {"den", "denver"},     {"dls", "dallas"},     {"ffm", "frankfurt"},
    {"hbg", "hamburg"},    {"hls", "helsinki"},   {"hnk", "hongkong"},   {"hou", "houston"},
    {"kbn", "copenhagen"}, {"las", "losangeles"}, {"lax", "losangeles"}, {"ldn", "london"},
    {"mad", "madrid"},     {"mai", "miami"},      {"mno", "milan"},      {"motl", "montreal"},
    {"mun", "munich"},     {"nyk", "newyork"},    {"osl", "oslo"},       {"palo", "paloalto"},
    {"prag", "prague"},    {"prs", "paris"},      {"rest", "reston"},    {"s", "stockholm"},
    {"san", "sanantonio"}, {"sea", "seattle"},    {"sjo", "sanjose"},    {"snge", "singapore"},
    {"toro", "toronto"},   {"win", "vienna"},     {"zch", "zurich"},
};

// Cogent: "be3187.ccr41.fra03.atlas.cogentco.com" - airport codes with a site number.
constexpr CodeEntry cogent[] = {
    {"dca", "washington"},
    {"iad", "ashburn"},
};

// NTT: "ae-20.r22.dllstx14.us.bb.gin.ntt.net" - six letters: four of the city, two of the
// state or country.
constexpr CodeEntry ntt[] = {
    {"amstnl", "amsterdam"},  {"asbnva", "ashburn"},      {"atlnga", "atlanta"},
    {"bltmmd", "baltimore"},  {"brlnge", "berlin"},       {"bstnma", "boston"},
    {"chcgil", "chicago"},    {"chrlnc", "charlotte"},    {"dllstx", "dallas"},
    {"dnvrco", "denver"},     {"dsdfge", "dusseldorf"},   {"dtrtmi", "detroit"},
    {"frnkge", "frankfurt"},  {"hmbgge", "hamburg"},      {"hstntx", "houston"},
    {"kscymo", "kansascity"}, {"londen", "london"},       {"lsanca", "losangeles"},
    {"mdrdsp", "madrid"},     {"miamfl", "miami"},        {"mlanit", "milan"},
    {"mlpsca", "milpitas"},   {"mnchge", "munich"},       {"mplsmn", "minneapolis"},
    {"nwrknj", "newark"},     {"nycmny", "newyork"},      {"osakjp", "osaka"},
    {"parsfr", "paris"},      {"phlapa", "philadelphia"}, {"phnxaz", "phoenix"},
    {"plalca", "paloalto"},   {"sndgca", "sandiego"},     {"sngpsi", "singapore"},
    {"snjsca", "sanjose"},    {"stkhsw", "stockholm"},    {"sttlwa", "seattle"},
    {"sydnau", "sydney"},     {"tokyjp", "tokyo"},        {"trnton", "toronto"},
    {"vienat", "vienna"},     {"wrswpl", "warsaw"},       {"zurcsz", "zurich"},
};

// Hurricane Electric: "100ge9-1.core1.fra1.he.net" - mostly airport codes, some its own.
constexpr CodeEntry hurricane[] = {
    {"ash", "ashburn"},    {"dal", "dallas"},   {"fmt", "fremont"}, {"hou", "houston"},
    {"kcm", "kansascity"}, {"mtl", "montreal"}, {"tor", "toronto"},
};

// GTT: "ae1.cr1-fra2.ip4.gtt.net" - metro codes after the router's role.
constexpr CodeEntry gtt[] = {
    {"ash", "ashburn"},
    {"dal", "dallas"},
    {"hou", "houston"},
    {"tor", "toronto"},
};

// Zayo: "ae27.cs1.fra6.de.eth.zayo.com" - airport codes with a site number, then the country.
constexpr CodeEntry zayo[] = {
    {"iad", "ashburn"},
};

// PCCW Global: "TenGE0-0-0-1.br03.fra01.pccwbtn.net" - metro codes, a few its own.
constexpr CodeEntry pccw[] = {
    {"ash", "ashburn"},
    {"ldn", "london"},
    {"sjo", "sanjose"},
    {"tok", "tokyo"},
};

// Telxius (Telefonica): "et-9-0-0-0-grtfraix1.red.telefonica-wholesale.net" - "gr" and a
// letter, a metro code, the site.
constexpr CodeEntry telxius[] = {
    {"dal", "dallas"},
    {"rio", "riodejaneiro"},
};

// Deutsche Telekom: "f-ed4-i.F.DE.NET.DTAG.DE" - in Germany the letters of the city's
// vehicle registration, abroad metro codes with the country.
constexpr CodeEntry telekom[] = {
    {"a", "augsburg"},   {"ac", "aachen"},    {"b", "berlin"},     {"bi", "bielefeld"},
    {"c", "chemnitz"},   {"d", "dusseldorf"}, {"dd", "dresden"},   {"do", "dortmund"},
    {"du", "duisburg"},  {"e", "essen"},      {"ef", "erfurt"},    {"f", "frankfurt"},
    {"fr", "freiburg"},  {"h", "hannover"},   {"hb", "bremen"},    {"hh", "hamburg"},
    {"hro", "rostock"},  {"k", "cologne"},    {"ka", "karlsruhe"}, {"ki", "kiel"},
    {"ks", "kassel"},    {"l", "leipzig"},    {"m", "munich"},     {"ma", "mannheim"},
    {"md", "magdeburg"}, {"ms", "munster"},   {"n", "nuremberg"},  {"s", "stuttgart"},
};

// Vodafone (Cable & Wireless): "xe-11-1-0-xcr1.fra.cw.net" - its own site codes.
constexpr CodeEntry vodafone[] = {
    {"amd", "amsterdam"}, {"ash", "ashburn"},   {"fix", "frankfurt"}, {"ldn", "london"},
    {"lnd", "london"},    {"lsw", "london"},    {"ltw", "london"},    {"nyk", "newyork"},
    {"ptx", "paris"},     {"skt", "stockholm"},
};

// Sparkle: "et10-0-5.franco31.fra.seabone.net" - a metro code label, some its own.
constexpr CodeEntry sparkle[] = {
    {"ash", "ashburn"}, {"cat", "catania"},  {"dal", "dallas"},
    {"pal", "palermo"}, {"san", "santiago"},
};

constexpr CodeTable none{};

constexpr OperatorRule rules[] = {
    {"Lumen", {"level3.net", "lumen.tech"}, Style::cityWithDigits, lumen, 3, 40},
    {"Cogent", {"cogentco.com"}, Style::codeWithDigits, cogent},
    {"NTT", {"gin.ntt.net"}, Style::codeWithDigits, ntt, 6, 6, true, true},
    {"Arelion",
     {"twelve99.net", "twelve99-cust.net", "telia.net"},
     Style::codeBeforeRouter,
     arelion,
     1,
     4},
    {"Hurricane Electric", {"he.net"}, Style::codeWithDigits, hurricane},
    {"GTT", {"gtt.net", "tinet.net"}, Style::codeWithDigits, gtt},
    {"Zayo", {"zayo.com", "above.net"}, Style::codeWithDigits, zayo, 3, 3, true},
    {"Tata", {"as6453.net"}, Style::codeDashCity, none},
    {"Telxius",
     {"telefonica-wholesale.net", "telxius.com", "telxius.net", "telefonicaglobalsolutions.com",
      "tiws.net"},
     Style::grCode,
     telxius},
    {"PCCW", {"pccwbtn.net"}, Style::codeWithDigits, pccw},
    {"Orange", {"opentransit.net"}, Style::cityLabel, none},
    {"Deutsche Telekom", {"net.dtag.de"}, Style::locationCountry, telekom},
    {"Vodafone", {"cw.net"}, Style::codeLabel, vodafone},
    {"Sparkle", {"seabone.net"}, Style::codeLabel, sparkle},
    {"Liberty Global", {"aorta.net"}, Style::countryDashCode, none},
};

static_assert(sorted(lumen) && sorted(arelion) && sorted(cogent) && sorted(ntt) &&
              sorted(hurricane) && sorted(gtt) && sorted(zayo) && sorted(pccw) && sorted(telxius) &&
              sorted(telekom) && sorted(vodafone) && sorted(sparkle));

} // namespace

std::span<const OperatorRule> operatorRules() {
    return rules;
}

} // namespace netgeo::names
