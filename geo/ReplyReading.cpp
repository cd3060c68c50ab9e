// Reading of NetGeo replies into the hop table.
#include "app/Tracemap.h"

#include "vcl/SysUtils.h"

namespace {

constexpr std::size_t ValueWindow = 10;
// A detail longer than this is cut: it only ever shows in a tooltip.
constexpr std::size_t DetailLength = 200;

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

void TTracemap::Init(const std::string& text) {
    CORD->Lines()->SetText(text);
    const std::string status = GetReplyValue(CORD->Lines(), "STATUS");
    KeepHopDetails(status);
    if (AnsiCompareText(status, "OK") == 0) {
        SG->SetCells(ColLatitude, GeoRow, GetReplyValue(CORD->Lines(), "LAT"));
        SG->SetCells(ColLongitude, GeoRow, GetReplyValue(CORD->Lines(), "LONG"));
        JudgeHops();
        GEOPAINT(nullptr);
    } else {
        SG->SetCells(ColLatitude, GeoRow, UnknownPosition);
        SG->SetCells(ColLongitude, GeoRow, UnknownPosition);
        JudgeHops();
    }
}

std::string TTracemap::GetReplyValue(TStrings* lines, const std::string& key) {
    const std::string text = lines->Text();
    const std::size_t found = text.find(key + ":");
    if (found == std::string::npos)
        return {};
    // The value begins at the second character after the colon.
    const std::size_t start = found + key.size() + 2;
    const std::string window = start < text.size() ? text.substr(start, ValueWindow) : "";
    const std::size_t lineEnd = window.find(CarriageReturn);
    if (lineEnd == std::string::npos)
        return {};
    return Trim(window.substr(0, lineEnd));
}

void TTracemap::KeepHopDetails(const std::string& status) {
    if (GeoRow < 1 || GeoRow >= SG->RowCount())
        return;
    if (HopInfo.size() < static_cast<std::size_t>(SG->RowCount()))
        HopInfo.resize(static_cast<std::size_t>(SG->RowCount()));
    TStrings* lines = CORD->Lines();
    // Every field is read anew: a reply without a line leaves that detail unknown, never
    // what an earlier reply said.
    HopDetails details;
    details.City = GetReplyLine(lines, "CITY");
    details.State = GetReplyLine(lines, "STATE");
    details.Country = GetReplyLine(lines, "COUNTRY");
    details.AsNumber = GetReplyLine(lines, "ASNUM");
    if (!AllDigits(details.AsNumber))
        details.AsNumber.clear();
    details.AsName = GetReplyLine(lines, "ASNAME");
    details.Granularity = GetReplyLine(lines, "LAT_LONG_GRAN");
    details.LookupType = GetReplyLine(lines, "LOOKUP_TYPE");
    details.Status = status;
    details.AddressType = GetReplyLine(lines, "ADDRESS_TYPE");
    if (AnsiCompareText(status, "OK") == 0) {
        details.DatabaseCity = GetReplyLine(lines, "DATABASE_CITYNAME");
        details.DatabaseState = GetReplyLine(lines, "DATABASE_STATENAME");
        details.DatabaseCountry = GetReplyLine(lines, "DATABASE_COUNTRYCODE");
        details.DatabaseGranularity = GetReplyLine(lines, "DATABASE_GRANULARITY");
        details.DatabaseLatitude = GetReplyLine(lines, "DATABASE_LATITUDE");
        details.DatabaseLongitude = GetReplyLine(lines, "DATABASE_LONGITUDE");
    }
    HopInfo[static_cast<std::size_t>(GeoRow)] = std::move(details);
}

std::string TTracemap::GetReplyLine(TStrings* lines, const std::string& key) {
    const std::string start = key + ":";
    for (int i = 0; i < lines->Count(); ++i) {
        const std::string& line = lines->Strings(i);
        if (line.compare(0, start.size(), start) != 0)
            continue;
        // Control characters never reach a tooltip.
        std::string value;
        for (const char c : line.substr(start.size()))
            if (static_cast<unsigned char>(c) >= 32 && c != 127)
                value += c;
        value = Trim(value);
        if (value.size() > DetailLength) {
            value.resize(DetailLength);
            // Not ending inside a UTF-8 sequence.
            while (!value.empty() && (static_cast<unsigned char>(value.back()) & 0xC0) == 0x80)
                value.pop_back();
            if (!value.empty() && (static_cast<unsigned char>(value.back()) & 0xC0) == 0xC0)
                value.pop_back();
        }
        return value;
    }
    return {};
}
