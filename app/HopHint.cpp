// The tooltip of a hop: where it is, where that position came from, and which network it
// belongs to, as its geolocation reply said.
#include "app/Tracemap.h"

namespace {

// Written by the reply reading for a hop whose reply gave no position.
constexpr const char* NoPosition = "0,0";

// Where the reply's position came from (its LOOKUP_TYPE); empty when it did not say.
std::string SourceText(const HopDetails& details) {
    if (details.LookupType == "hostname")
        return "Ort nach Hostname";
    if (details.LookupType == "database")
        return "Ort nach IP-Datenbank";
    return {};
}

} // namespace

std::string TTracemap::HopHint(int row) {
    if (row < 1 || row >= SG->RowCount())
        return {};
    std::string hint;
    const auto addLine = [&hint](const std::string& line) {
        if (line.empty())
            return;
        if (!hint.empty())
            hint += "\n";
        hint += line;
    };
    const bool known = static_cast<std::size_t>(row) < HopInfo.size();
    const HopDetails details = known ? HopInfo[static_cast<std::size_t>(row)] : HopDetails{};
    addLine(PlaceText(details));
    addLine(SourceText(details));
    addLine(NetworkText(details));
    // The check against the round trip: what was drawn, or why nothing was.
    addLine(details.Verdict);
    addLine(details.Origin);
    if (SG->Cells(4, row) == NoPosition && SG->Cells(5, row) == NoPosition)
        addLine(details.AddressType == "private" ? "Privates Netz – keine Position"
                                                 : "Keine Position bekannt");
    return hint;
}

void TTracemap::SGGetHint(TObject* /*Sender*/, int X, int Y, std::string& HintText) {
    int col = -1;
    int row = -1;
    SG->MouseToCell(X, Y, col, row);
    if (col >= 0 && row >= 1)
        HintText = HopHint(row);
}
