// Reading of NetGeo replies into the hop table.
#include "app/Tracemap.h"

#include "vcl/SysUtils.h"

namespace {

constexpr std::size_t ValueWindow = 10;

} // namespace

void TTracemap::Init(const std::string& text) {
    CORD->Lines()->SetText(text);
    const std::string status = GetReplyValue(CORD->Lines(), "STATUS");
    if (AnsiCompareText(status, "OK") == 0) {
        SG->SetCells(ColLatitude, GeoRow, GetReplyValue(CORD->Lines(), "LAT"));
        SG->SetCells(ColLongitude, GeoRow, GetReplyValue(CORD->Lines(), "LONG"));
        GEOPAINT(nullptr);
    } else {
        SG->SetCells(ColLatitude, GeoRow, UnknownPosition);
        SG->SetCells(ColLongitude, GeoRow, UnknownPosition);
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
