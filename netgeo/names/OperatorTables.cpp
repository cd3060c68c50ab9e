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
    {"mad", "madrid"},     {"mai", "miami"},      {"mei", "marseille"},  {"mno", "milan"},
    {"motl", "montreal"},  {"mun", "munich"},     {"nyk", "newyork"},    {"osl", "oslo"},
    {"palo", "paloalto"},  {"prag", "prague"},    {"prs", "paris"},      {"rest", "reston"},
    {"s", "stockholm"},    {"san", "sanantonio"}, {"sea", "seattle"},    {"sjo", "sanjose"},
    {"snge", "singapore"}, {"toro", "toronto"},   {"win", "vienna"},     {"zch", "zurich"},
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
    {"sydnau", "sydney"},     {"tkokhk", "hongkong"},     {"tokyjp", "tokyo"},
    {"trnton", "toronto"},    {"vienat", "vienna"},       {"wrswpl", "warsaw"},
    {"zurcsz", "zurich"},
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

// Comcast: "be-33650-cr02.sunnyvale.ca.ibone.comcast.net" - the city's name, or a site by its
// street address ("350ecermak" is 350 East Cermak, Chicago).
constexpr CodeEntry comcast[] = {
    {"111eighthave", "newyork"},   {"1950stemmons", "dallas"},   {"2001sixthave", "seattle"},
    {"350ecermak", "chicago"},     {"529bryant", "paloalto"},    {"56marietta", "atlanta"},
    {"600wseventh", "losangeles"}, {"crosstown", "minneapolis"}, {"howardcounty", "columbiamd"},
    {"rochester", "rochesterny"},  {"roseville", "rosevillemn"}, {"whitemarsh", "whitemarsh"},
};

// AT&T: "cr2.dlstx.ip.att.net", "cgcil403igs.ip.att.net" - five letters of city and state
// (a few four), alone or before the router's number.
constexpr CodeEntry att[] = {
    {"attga", "atlanta"},   {"cgcil", "chicago"},      {"dlstx", "dallas"},
    {"n54ny", "newyork"},   {"omhne", "omaha"},        {"ptdor", "portland"},
    {"rlgnc", "raleigh"},   {"sffca", "sanfrancisco"}, {"st0wa", "seattle"},
    {"wsdc", "washington"}, {"wswdc", "washington"},
};

// Verizon (UUNET): "0.et-5-0-5.br2.nyc4.alter.net" - metro codes with a site number.
constexpr CodeEntry verizon[] = {
    {"tor", "toronto"},
};

// Verizon's access network: "b3366.nycmny-lcr-21.verizon-gni.net" - six letters of city
// and state.
constexpr CodeEntry verizonAccess[] = {
    {"nwrknj", "newark"},
    {"nycmny", "newyork"},
    {"pitbpa", "pittsburgh"},
    {"res", "reston"},
};

// Charter (Spectrum, Time Warner Cable): "lag-15-10.chcgildt87w-bcr00.netops.charter.com" -
// six letters of city and state (a few four); its older backbone "0.ae1.pr0.nyc30.tbone.rr.com"
// metro codes.
constexpr CodeEntry charter[] = {
    {"asbnva", "ashburn"},     {"chcgil", "chicago"},   {"clevoh", "cleveland"},
    {"clmcoh", "columbus"},    {"hnrtny", "henrietta"}, {"lsanca", "losangeles"},
    {"nwrknj", "newark"},      {"nycmny", "newyork"},   {"orld", "orlando"},
    {"rochny", "rochesterny"}, {"tustca", "tustin"},    {"uparoh", "upperarlington"},
    {"vinnva", "viennava"},
};

// Telstra International: "i-10102.sydp-core03.telstraglobal.net".
constexpr CodeEntry telstraGlobal[] = {
    {"sydp", "sydney"},
};

// RETN: "ae2-298.RT.BM.SPB.RU.retn.net" - a code and the country.
constexpr CodeEntry retn[] = {
    {"dro", "dronten"}, {"fkt", "frankfurt"}, {"hki", "helsinki"},
    {"hrk", "kharkiv"}, {"msk", "moscow"},    {"spb", "saintpetersburg"},
};

// Init7: "r1zrh10.core.init7.net" - the router, then a metro code with a number.
constexpr CodeEntry init7[] = {
    {"glb", "zurich"},
    {"win", "winterthur"},
    {"zur", "zurich"},
};

// Internet2: "fourhundredge-0-0-0-0.4079.core1.losa.net.internet2.edu" - four letters.
constexpr CodeEntry internet2[] = {
    {"ashb", "ashburn"},    {"atla", "atlanta"},    {"chic", "chicago"},
    {"clev", "cleveland"},  {"denv", "denver"},     {"elpa", "elpaso"},
    {"eqch", "chicago"},    {"hous", "houston"},    {"jack", "jacksonville"},
    {"kans", "kansascity"}, {"losa", "losangeles"}, {"minn", "minneapolis"},
    {"miss", "missoula"},   {"newy", "newyork"},    {"salt", "saltlakecity"},
    {"seat", "seattle"},    {"wash", "washington"},
};

// Sprint: "sl-bb21-dc-5-0-0.sprintlink.net" - a code after the router's name.
constexpr CodeEntry sprint[] = {
    {"ana", "anaheim"},
    {"dc", "washington"},
    {"rly", "raleigh"},
    {"sj", "sanjose"},
};

// KDDI: "otejbb205.int-gw.kddi.ne.jp" - three letters of the site.
constexpr CodeEntry kddi[] = {
    {"fko", "fukuoka"},
    {"obp", "osaka"},
    {"ote", "tokyo"},
    {"paj", "paloalto"},
};

// Savvis and Qwest (now Lumen): "cr2-pos-0-7-3-0.chicago.savvis.net",
// "atl-core-02.inet.qwest.net".
constexpr CodeEntry savvis[] = {
    {"elkgrovech", "elkgrovevillage"},
};
constexpr CodeEntry qwest[] = {
    {"dcx", "washington"},
};

// Orange's French network: "ae42-0.nipoi202.Poitiers.francetelecom.net".
constexpr CodeEntry orangeFrance[] = {
    {"beaujon", "paris"},
    {"lyon3earrondissement", "lyon"},
    {"montsouris", "paris"},
};

// BT: "core2-hu0-3-0-7.colindale.ukcore.bt.net" - the site's place, London's by district.
constexpr CodeEntry bt[] = {
    {"colindale", "london"}, {"ealing", "london"},    {"faraday", "london"},   {"ilford", "london"},
    {"kingston", "london"},  {"southbank", "london"}, {"telehouse", "london"},
};

// Virgin Media: "popl-bb-1c-ae14-0.network.virginmedia.net" - four letters of the site.
constexpr CodeEntry virginMedia[] = {
    {"aztw", "bristol"},    {"bmly", "london"},    {"brhm", "birmingham"},  {"brig", "brighton"},
    {"brnt", "london"},     {"cmbg", "cambridge"}, {"fran", "frankfurt"},   {"haye", "london"},
    {"perr", "birmingham"}, {"popl", "london"},    {"sotn", "southampton"}, {"tele", "london"},
};

// AARNet: "xe-0-0-0.bdr1.rsby.nsw.aarnet.net.au" - Sydney's sites by suburb, abroad metro codes.
constexpr CodeEntry aarnet[] = {
    {"bkvl", "sydney"},
    {"brwy", "sydney"},
    {"mcqp", "sydney"},
    {"rsby", "sydney"},
};

// Hetzner and its upstream: "core11.nbg1.hetzner.com", "ae6-2011.nbg40.core-backbone.com".
constexpr CodeEntry hetzner[] = {
    {"nbg", "nuremberg"},
};

// Pacific Bell (AT&T): "bb1-p14-0.snfc21.pbi.net" - four letters of the city.
constexpr CodeEntry pacbell[] = {
    {"snfc", "sanfrancisco"},
    {"sntc", "santaclara"},
};

// Bell Aliant: "be12-181.cr01.hlfx.ns.aliant.net".
constexpr CodeEntry aliant[] = {
    {"hlfx", "halifax"},
    {"nycm", "newyork"},
    {"stjh", "saintjohn"},
};

// Carrier1: "p08-00.lon-bbr-02.carrier1.net" - metro codes, a few its own.
constexpr CodeEntry carrier1[] = {
    {"amd", "amsterdam"},
};

// Hosts that carry only a metro code label ("vl160.gw3.tor.egate.net").
constexpr CodeEntry egate[] = {
    {"tor", "toronto"},
};

constexpr CodeTable none{};

constexpr OperatorRule rules[] = {
    {.name = "Lumen",
     .domains = {"level3.net", "lumen.tech"},
     .style = Style::cityWithDigits,
     .codes = lumen,
     .maxLetters = 40},
    {.name = "Cogent",
     .domains = {"cogentco.com"},
     .style = Style::codeWithDigits,
     .codes = cogent},
    {.name = "NTT",
     .domains = {"gin.ntt.net"},
     .style = Style::codeWithDigits,
     .codes = ntt,
     .minLetters = 6,
     .maxLetters = 6,
     .countryAfterCode = true,
     .ownCodesOnly = true},
    {.name = "Arelion",
     .domains = {"twelve99.net", "twelve99-cust.net", "telia.net"},
     .style = Style::codeBeforeRouter,
     .codes = arelion},
    {.name = "Hurricane Electric",
     .domains = {"he.net"},
     .style = Style::codeWithDigits,
     .codes = hurricane},
    {.name = "GTT",
     .domains = {"gtt.net", "tinet.net"},
     .style = Style::codeWithDigits,
     .codes = gtt},
    {.name = "Zayo",
     .domains = {"zayo.com", "above.net"},
     .style = Style::codeWithDigits,
     .codes = zayo,
     .countryAfterCode = true},
    {.name = "Tata", .domains = {"as6453.net"}, .style = Style::codeDashCity, .codes = none},
    {.name = "Telxius",
     .domains = {"telefonica-wholesale.net", "telxius.com", "telxius.net",
                 "telefonicaglobalsolutions.com", "tiws.net"},
     .style = Style::grCode,
     .codes = telxius},
    {.name = "PCCW", .domains = {"pccwbtn.net"}, .style = Style::codeWithDigits, .codes = pccw},
    {.name = "Orange", .domains = {"opentransit.net"}, .style = Style::cityLabel, .codes = none},
    {.name = "Deutsche Telekom",
     .domains = {"net.dtag.de"},
     .style = Style::locationCountry,
     .codes = telekom},
    {.name = "Vodafone", .domains = {"cw.net"}, .style = Style::codeLabel, .codes = vodafone},
    {.name = "Sparkle", .domains = {"seabone.net"}, .style = Style::codeLabel, .codes = sparkle},
    {.name = "Liberty Global",
     .domains = {"aorta.net"},
     .style = Style::countryDashCode,
     .codes = none},
    {.name = "Comcast", .domains = {"comcast.net"}, .style = Style::cityAnyLabel, .codes = comcast},
    {.name = "AT&T",
     .domains = {"ip.att.net"},
     .style = Style::codePrefix,
     .codes = att,
     .minLetters = 4,
     .maxLetters = 5,
     .ownCodesOnly = true},
    {.name = "Verizon", .domains = {"alter.net"}, .style = Style::codeWithDigits, .codes = verizon},
    {.name = "Verizon access",
     .domains = {"verizon-gni.net"},
     .style = Style::codePrefix,
     .codes = verizonAccess,
     .maxLetters = 6,
     .ownCodesOnly = true},
    {.name = "Charter",
     .domains = {"charter.com", "rr.com"},
     .style = Style::codePrefix,
     .codes = charter,
     .maxLetters = 6},
    {.name = "Telstra", .domains = {"telstra.net"}, .style = Style::cityAnyLabel, .codes = none},
    {.name = "Telstra International",
     .domains = {"telstraglobal.net"},
     .style = Style::codePrefix,
     .codes = telstraGlobal,
     .minLetters = 4,
     .maxLetters = 4,
     .ownCodesOnly = true},
    {.name = "RETN", .domains = {"retn.net"}, .style = Style::locationCountry, .codes = retn},
    {.name = "RETN Russia", .domains = {"retn.ru"}, .style = Style::codeLabel, .codes = retn},
    {.name = "Init7", .domains = {"init7.net"}, .style = Style::codePrefix, .codes = init7},
    {.name = "Internet2",
     .domains = {"internet2.edu"},
     .style = Style::codePrefix,
     .codes = internet2,
     .minLetters = 4,
     .maxLetters = 4,
     .ownCodesOnly = true},
    {.name = "Sprint",
     .domains = {"sprintlink.net"},
     .style = Style::codePrefix,
     .codes = sprint,
     .minLetters = 2},
    {.name = "KDDI",
     .domains = {"kddi.ne.jp", "kddnet.ad.jp"},
     .style = Style::codePrefix,
     .codes = kddi,
     .ownCodesOnly = true},
    {.name = "Google", .domains = {"1e100.net"}, .style = Style::codePrefix, .codes = none},
    {.name = "Microsoft",
     .domains = {"ntwk.msn.net"},
     .style = Style::codeWithDigits,
     .codes = none},
    {.name = "Savvis", .domains = {"savvis.net"}, .style = Style::cityAnyLabel, .codes = savvis},
    {.name = "Qwest", .domains = {"qwest.net"}, .style = Style::codePrefix, .codes = qwest},
    {.name = "Orange France",
     .domains = {"francetelecom.net"},
     .style = Style::cityAnyLabel,
     .codes = orangeFrance},
    {.name = "BT", .domains = {"bt.net"}, .style = Style::cityAnyLabel, .codes = bt},
    {.name = "Virgin Media",
     .domains = {"virginmedia.net", "virginm.net"},
     .style = Style::codePrefix,
     .codes = virginMedia,
     .minLetters = 4,
     .maxLetters = 4,
     .ownCodesOnly = true},
    {.name = "AARNet",
     .domains = {"aarnet.net.au"},
     .style = Style::codePrefix,
     .codes = aarnet,
     .maxLetters = 4},
    {.name = "Hetzner",
     .domains = {"hetzner.com", "core-backbone.com"},
     .style = Style::codeWithDigits,
     .codes = hetzner},
    {.name = "Pacific Bell",
     .domains = {"pbi.net", "pacbell.net"},
     .style = Style::codeWithDigits,
     .codes = pacbell,
     .minLetters = 4,
     .maxLetters = 4,
     .ownCodesOnly = true},
    {.name = "Bell Aliant",
     .domains = {"aliant.net"},
     .style = Style::codePrefix,
     .codes = aliant,
     .minLetters = 4,
     .maxLetters = 4,
     .ownCodesOnly = true},
    {.name = "Carrier1",
     .domains = {"carrier1.net"},
     .style = Style::codePrefix,
     .codes = carrier1},
    {.name = "Beanfield", .domains = {"beanfield.com"}, .style = Style::codeLabel, .codes = none},
    {.name = "eGate", .domains = {"egate.net"}, .style = Style::codeLabel, .codes = egate},
};

static_assert(sorted(lumen) && sorted(arelion) && sorted(cogent) && sorted(ntt) &&
              sorted(hurricane) && sorted(gtt) && sorted(zayo) && sorted(pccw) && sorted(telxius) &&
              sorted(telekom) && sorted(vodafone) && sorted(sparkle) && sorted(comcast) &&
              sorted(att) && sorted(verizon) && sorted(verizonAccess) && sorted(charter) &&
              sorted(telstraGlobal) && sorted(retn) && sorted(init7) && sorted(internet2) &&
              sorted(sprint) && sorted(kddi) && sorted(savvis) && sorted(qwest) &&
              sorted(orangeFrance) && sorted(bt) && sorted(virginMedia) && sorted(aarnet) &&
              sorted(hetzner) && sorted(pacbell) && sorted(aliant) && sorted(carrier1) &&
              sorted(egate));

} // namespace

std::span<const OperatorRule> operatorRules() {
    return rules;
}

} // namespace netgeo::names
