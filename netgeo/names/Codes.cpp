#include "netgeo/names/Codes.h"

#include <algorithm>

namespace netgeo::names {
namespace {

constexpr CodeEntry metro[] = {
    {"akl", "auckland"},     {"ams", "amsterdam"},   {"arn", "stockholm"},
    {"ath", "athens"},       {"atl", "atlanta"},     {"aus", "austin"},
    {"bcn", "barcelona"},    {"ber", "berlin"},      {"bkk", "bangkok"},
    {"blr", "bangalore"},    {"bog", "bogota"},      {"bom", "mumbai"},
    {"bos", "boston"},       {"bru", "brussels"},    {"bts", "bratislava"},
    {"bud", "budapest"},     {"bue", "buenosaires"}, {"cdg", "paris"},
    {"chi", "chicago"},      {"clt", "charlotte"},   {"cph", "copenhagen"},
    {"cpt", "capetown"},     {"dca", "washington"},  {"del", "delhi"},
    {"den", "denver"},       {"dfw", "dallas"},      {"dtw", "detroit"},
    {"dub", "dublin"},       {"dus", "dusseldorf"},  {"dxb", "dubai"},
    {"edi", "edinburgh"},    {"elp", "elpaso"},      {"ewr", "newark"},
    {"eze", "buenosaires"},  {"fco", "rome"},        {"fra", "frankfurt"},
    {"gru", "saopaulo"},     {"gva", "geneva"},      {"ham", "hamburg"},
    {"hel", "helsinki"},     {"hkg", "hongkong"},    {"hnd", "tokyo"},
    {"hnl", "honolulu"},     {"iad", "ashburn"},     {"iah", "houston"},
    {"ist", "istanbul"},     {"jfk", "newyork"},     {"jnb", "johannesburg"},
    {"kbp", "kyiv"},         {"kix", "osaka"},       {"las", "lasvegas"},
    {"lax", "losangeles"},   {"lga", "newyork"},     {"lhr", "london"},
    {"lim", "lima"},         {"lis", "lisbon"},      {"lon", "london"},
    {"lux", "luxembourg"},   {"lyo", "lyon"},        {"mad", "madrid"},
    {"mci", "kansascity"},   {"mel", "melbourne"},   {"mex", "mexicocity"},
    {"mia", "miami"},        {"mil", "milan"},       {"mow", "moscow"},
    {"mrs", "marseille"},    {"msp", "minneapolis"}, {"muc", "munich"},
    {"mxp", "milan"},        {"nrt", "tokyo"},       {"nyc", "newyork"},
    {"ord", "chicago"},      {"osa", "osaka"},       {"osl", "oslo"},
    {"otp", "bucharest"},    {"pao", "paloalto"},    {"par", "paris"},
    {"pdx", "portland"},     {"per", "perth"},       {"phl", "philadelphia"},
    {"phx", "phoenix"},      {"prg", "prague"},      {"qro", "queretaro"},
    {"rix", "riga"},         {"rom", "rome"},        {"sao", "saopaulo"},
    {"scl", "santiago"},     {"sea", "seattle"},     {"sel", "seoul"},
    {"sfo", "sanfrancisco"}, {"sin", "singapore"},   {"sjc", "sanjose"},
    {"slc", "saltlakecity"}, {"sof", "sofia"},       {"stl", "saintlouis"},
    {"sto", "stockholm"},    {"str", "stuttgart"},   {"svo", "moscow"},
    {"syd", "sydney"},       {"tll", "tallinn"},     {"tlv", "telaviv"},
    {"tpe", "taipei"},       {"trn", "turin"},       {"txl", "berlin"},
    {"tyo", "tokyo"},        {"vie", "vienna"},      {"vno", "vilnius"},
    {"was", "washington"},   {"waw", "warsaw"},      {"ymq", "montreal"},
    {"yto", "toronto"},      {"yul", "montreal"},    {"yvr", "vancouver"},
    {"yyc", "calgary"},      {"yyz", "toronto"},     {"zag", "zagreb"},
    {"zrh", "zurich"},
};
static_assert(std::ranges::is_sorted(metro, {}, &CodeEntry::code));

constexpr CodeEntry aliases[] = {
    {"bruxelles", "brussels"},
    {"duesseldorf", "dusseldorf"},
    {"frankfurtammain", "frankfurt"},
    {"geneve", "geneva"},
    {"koeln", "cologne"},
    {"koln", "cologne"},
    {"lisboa", "lisbon"},
    {"milano", "milan"},
    {"muenchen", "munich"},
    {"munchen", "munich"},
    {"nuernberg", "nuremberg"},
    {"nurnberg", "nuremberg"},
    {"praha", "prague"},
    {"roma", "rome"},
    {"stlouis", "saintlouis"},
    {"torino", "turin"},
    {"warszawa", "warsaw"},
    {"washingtondc", "washington"},
    {"wien", "vienna"},
    {"zuerich", "zurich"},
};

static_assert(std::ranges::is_sorted(aliases, {}, &CodeEntry::code));

constexpr auto byCode = [](const CodeEntry& entry) { return entry.code; };

} // namespace

std::string_view keyOf(CodeTable table, std::string_view code) {
    const auto it = std::ranges::lower_bound(table, code, {}, byCode);
    return it != table.end() && it->code == code ? it->key : std::string_view();
}

CodeTable metroCodes() {
    return metro;
}

CodeTable cityAliases() {
    return aliases;
}

} // namespace netgeo::names
