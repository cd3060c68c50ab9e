// Keeping a route: the hop table copied as text, the route saved to a file and a saved
// route shown again, through keys, a dropped file and the command line.
#include "app/Tracemap.h"

#include "route/RouteFile.h"
#include "route/RouteText.h"

#include "vcl/Clipbrd.h"
#include "vcl/Dialogs.h"

#include <algorithm>
#include <cctype>

namespace {

// "17.12.2026 05:31" in the user's time zone.
std::string ShownTime(const std::string& iso) {
    return FormatISO8601("dd.MM.yyyy HH:mm", iso);
}

// A file name of letters, digits, ".", "-" and "_" from the host (at most 64 characters of
// it, each character that is none of those an "_", one for each UTF-16 unit it takes) and
// the time.
std::string SuggestedName(const SavedRoute& route) {
    std::string host;
    for (std::size_t at = 0; at < route.Host.size() && host.size() < 64;) {
        const unsigned char c = static_cast<unsigned char>(route.Host[at]);
        if (c < 0x80) {
            host += std::isalnum(c) || c == '.' || c == '-' ? static_cast<char>(c) : '_';
            ++at;
            continue;
        }
        // A character of several bytes: four bytes are one beyond the 16-bit plane.
        const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
        host.append(length == 4 ? 2 : 1, '_');
        at += length;
    }
    host.resize(std::min<std::size_t>(host.size(), 64));
    return "route-" + host + "-" + FormatISO8601("yyyy-MM-dd-HHmm", route.Time) + ".json";
}

} // namespace

void TTracemap::BindRouteKeeping() {
    SG->AddShortCut(skCopy, [this](TObject*) { CopyRoute(); });
    AddShortCut(skSave, [this](TObject*) { SaveRoute(); });
    AddShortCut(skOpen, [this](TObject*) { OpenRoute(); });

    // A saved route dropped onto the window or onto the host field opens.
    OnDropFiles = [this](TObject*, const std::string& path) { OpenRouteFile(path); };
    AcceptFiles(IPV4);

    // The map pass ends with the status "..."; while a saved route shows, the status keeps
    // saying whence the route comes.
    PAINT->OnPaint = [this, paint = PAINT->OnPaint](TObject* sender) {
        if (paint)
            paint(sender);
        if (!RouteTime.empty())
            STATUS->SetCaption("Gespeicherte Route vom " + ShownTime(RouteTime));
    };
}

SavedRoute TTracemap::ShownRoute() const {
    SavedRoute route;
    route.Host = IPV4->Text();
    route.DestinationAddress = IP->Caption();
    route.DestinationName = HOST->Caption();
    route.Time = !RouteTime.empty() ? RouteTime : NowISO8601();
    for (int row = 1; row < SG->RowCount(); ++row) {
        SavedHop hop{SG->Cells(0, row),
                     SG->Cells(1, row),
                     SG->Cells(2, row),
                     SG->Cells(3, row),
                     SG->Cells(4, row),
                     SG->Cells(5, row),
                     {},
                     {}};
        // The empty row of a table that has held no route yet.
        if ((hop.Number + hop.Address + hop.Name + hop.RoundTrip + hop.Latitude + hop.Longitude)
                .empty())
            continue;
        if (row < static_cast<int>(HopInfo.size()))
            hop.Details = HopInfo[row];
        route.Hops.push_back(hop);
    }
    return route;
}

void TTracemap::CopyRoute() {
    Clipboard()->SetAsText(RouteToTsv(ShownRoute()));
}

void TTracemap::SaveRoute() {
    const SavedRoute route = ShownRoute();
    if (route.Hops.empty())
        throw Exception("Es gibt noch keine Route zum Speichern: die Hop-Tabelle ist leer.");
    TSaveDialog dialog(this);
    dialog.Title = "Route speichern";
    dialog.InitialDir = routeFolder_.empty() ? GetHomePath() : routeFolder_;
    dialog.FileName = SuggestedName(route);
    dialog.Filter = "Route als JSON (*.json)|*.json|Tabelle als CSV (*.csv)|*.csv";
    dialog.DefaultExt = "json";
    if (!dialog.Execute())
        return;
    routeFolder_ = ExtractFileDir(ExpandFileName(dialog.FileName));
    SaveRouteAs(dialog.FileName);
}

void TTracemap::SaveRouteAs(const std::string& path) {
    std::string message;
    if (!WriteRouteFile(path, ShownRoute(), message))
        throw Exception(message);
}

void TTracemap::OpenRoute() {
    TOpenDialog dialog(this);
    dialog.Title = "Route öffnen";
    dialog.InitialDir = routeFolder_.empty() ? GetHomePath() : routeFolder_;
    dialog.Filter = "Gespeicherte Route (*.json)|*.json|Alle Dateien (*)|*";
    if (!dialog.Execute())
        return;
    routeFolder_ = ExtractFileDir(ExpandFileName(dialog.FileName));
    OpenRouteFile(dialog.FileName);
}

void TTracemap::OpenRouteFile(const std::string& path) {
    if (Ping != nullptr)
        throw Exception("Während eine Route gesucht wird, lässt sich keine gespeicherte Route "
                        "öffnen. Bitte erst die Suche mit „Stop“ beenden.");
    SavedRoute route;
    std::string message;
    if (!ReadRouteFile(path, route, message))
        throw Exception(message);
    ShowSavedRoute(route);
    routeFolder_ = ExtractFileDir(ExpandFileName(path));

    // The route is drawn as at the end of a geolocation sequence: every row asked.
    GeoRow = SG->RowCount();
    PAINT->ShowWhole();
    PAINT->Repaint();
    STATUS->SetCaption("Gespeicherte Route vom " + ShownTime(RouteTime));
}

void TTracemap::LocateRoute(const SavedRoute& route) {
    ShowSavedRoute(route);
    for (int row = 1; row < SG->RowCount(); ++row) {
        SG->SetCells(ColLatitude, row, "");
        SG->SetCells(ColLongitude, row, "");
        HopInfo[row] = HopDetails{};
    }
    GeoRow = 0;
    PAINT->ShowWhole();
    PAINT->Repaint();
    GETCORD(nullptr);
}

bool TTracemap::RouteLocated() const {
    return GeoRow >= SG->RowCount();
}

void TTracemap::ShowSavedRoute(const SavedRoute& route) {
    // A geolocation sequence of the route shown before ends here, as at Start: no reply of
    // it reaches the saved route.
    CppWebBrowser1->Stop();
    for (int row = 1; row < SG->RowCount(); ++row)
        for (int col = 0; col < HopColumns; ++col)
            SG->SetCells(col, row, "");
    const int rows = static_cast<int>(route.Hops.size()) + 1;
    SG->SetRowCount(rows);
    HopInfo.assign(rows, HopDetails{});
    for (int row = 1; row < rows; ++row) {
        const SavedHop& hop = route.Hops[row - 1];
        const std::string* cells[] = {&hop.Number,    &hop.Address,  &hop.Name,
                                      &hop.RoundTrip, &hop.Latitude, &hop.Longitude};
        for (int col = 0; col < HopColumns; ++col)
            SG->SetCells(col, row, *cells[col]);
        HopInfo[row] = hop.Details;
    }
    IPV4->SetText(route.Host);
    IP->SetCaption(route.DestinationAddress);
    HOST->SetCaption(route.DestinationName);
    RE->Lines()->Clear();
    RouteTime = route.Time;
}
