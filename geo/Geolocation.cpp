// The geolocation sequence: one NetGeo request per hop table row, through the browser.
#include "app/Tracemap.h"

namespace {

// The NetGeo request for one address: the service, the fixed path and query, and the
// address appended as it stands.
std::string NetGeoUrl(const std::string& host, const std::string& address) {
    return "http://" + host + "/perl/netgeo.cgi?method=getLatLong&target=" + address;
}

} // namespace

void TTracemap::GETCORD(TObject* /*Sender*/) {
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
