// The geolocation sequence: one NetGeo request per hop table row, through the browser.
#include "app/Tracemap.h"

#include "app/NetGeoService.h"

#include <optional>
#include <vector>

namespace {

// The NetGeo request for one address: the service, the fixed path and query, and the
// address appended as it stands.
std::string NetGeoUrl(const std::string& host, const std::string& address) {
    return "http://" + host + "/perl/netgeo.cgi?method=getLatLong&target=" + address;
}

// The reverse names that the route search found for the hop table's addresses: the name
// of a row, or none where the search found none (an empty cell, or the address standing
// for itself). A row without an address (a failure's) says nothing.
std::vector<netgeo::KnownName> HopNames(TStringGrid& table) {
    std::vector<netgeo::KnownName> names;
    for (int row = 1; row < table.RowCount(); ++row) {
        std::string address = table.Cells(TTracemap::ColAddress, row);
        if (address.empty())
            continue;
        std::string name = table.Cells(TTracemap::ColHost, row);
        std::optional<std::string> known;
        if (!name.empty() && name != address)
            known = std::move(name);
        names.push_back({std::move(address), std::move(known)});
    }
    return names;
}

} // namespace

void TTracemap::GETCORD(TObject* /*Sender*/) {
    // The program's own responder learns what the search found, and so looks up no hop's
    // name a second time.
    if (NetGeo != nullptr)
        NetGeo->KnowNames(HopNames(*SG));
    GeoRow = 1;
    CppWebBrowser1->Navigate(NetGeoUrl(NetGeoHost, SG->Cells(ColAddress, GeoRow)));
}

void TTracemap::CppWebBrowser1ProgressChange(TObject* /*Sender*/, int Progress, int ProgressMax) {
    if (Progress >= 0 && ProgressMax > 0)
        return; // a download under way
    if (Progress != ProgressMax)
        return;
    // A download has ended. One that no row waits for (no sequence yet, or the last row
    // answered) writes nothing and requests nothing.
    if (GeoRow < 1 || GeoRow >= SG->RowCount())
        return;

    TStringList lines;
    if (CaptureDocumentText(CppWebBrowser1, &lines))
        Init(lines.Text());
    const int rows = SG->RowCount();
    ++GeoRow;
    if (GeoRow < rows)
        CppWebBrowser1->Navigate(NetGeoUrl(NetGeoHost, SG->Cells(ColAddress, GeoRow)));
}
