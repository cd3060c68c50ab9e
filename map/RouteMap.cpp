// The route drawn over the world map.
#include "app/Tracemap.h"
#include "map/MapPoint.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Pixels per degree of the world map: the double nearest to 31/18 (620 / 360).
constexpr double PixelsPerDegree = 1.7222222222222223;

// The map point of a sum of degrees. A point beyond the 32-bit range of pixels is held just
// inside it, so that the marker's box around it cannot overflow.
double MapPixel(double sum) {
    constexpr double limit = std::numeric_limits<int>::max() - 2;
    return std::clamp(sum * PixelsPerDegree, -limit, limit);
}

// Coordinates are written with "," once their points are replaced; they are read with ","
// as the decimal separator whatever the user's number format is.
const TFormatSettings CoordinateFormat{','};

} // namespace

bool HopMapPoint(std::string latitudeText, std::string longitudeText, double& x, double& y) {
    if (latitudeText.empty() || longitudeText.empty()) {
        latitudeText = TTracemap::UnknownPosition;
        longitudeText = TTracemap::UnknownPosition;
    } else {
        latitudeText = StringReplace(latitudeText, ".", ",", rfReplaceAll);
        longitudeText = StringReplace(longitudeText, ".", ",", rfReplaceAll);
    }
    double latitude = 0;
    double longitude = 0;
    try {
        latitude = StrToFloat(latitudeText, CoordinateFormat);
        longitude = StrToFloat(longitudeText, CoordinateFormat);
    } catch (const EConvertError&) {
        latitude = 0;
        longitude = 0;
    }
    latitude = -latitude;
    if (latitude == 0 && longitude == 0)
        return false;
    const double latitudeSum = latitude + 90;
    const double longitudeSum = longitude + 180;
    x = MapPixel(longitudeSum);
    y = MapPixel(latitudeSum);
    return true;
}

bool TTracemap::HopDrawnAt(int row, double& x, double& y) const {
    const HopDetails* details =
        row >= 0 && static_cast<std::size_t>(row) < HopInfo.size() ? &HopInfo[row] : nullptr;
    if (details != nullptr && details->Drawn == "false")
        return false;
    // The database's position where the check chose it over the router name's.
    if (details != nullptr && details->Drawn == "true" && details->DrawnFrom == "database" &&
        details->LookupType == "hostname" && !details->DatabaseLatitude.empty())
        return HopMapPoint(details->DatabaseLatitude, details->DatabaseLongitude, x, y);
    return HopMapPoint(SG->Cells(ColLatitude, row), SG->Cells(ColLongitude, row), x, y);
}

std::vector<TTracemap::MapHop> TTracemap::DrawnHops() const {
    std::vector<MapHop> hops;
    for (int r = 2; r <= GeoRow && r < SG->RowCount(); ++r) {
        double x = 0;
        double y = 0;
        if (HopDrawnAt(r, x, y))
            hops.push_back({r, x, y});
    }
    return hops;
}

void TTracemap::GEOPAINT(TObject* /*Sender*/) {
    TCanvas* canvas = PAINT->Canvas();
    // Called outside a paint, the pass reaches the screen in one go, when it ends.
    const TCanvasBatch batch(canvas);
    // The route starts at the first row that has a position, whatever its number: on most
    // home networks the second hop is a private address without one, and a line from where
    // the pen happened to be would join the route to a point that is no part of it.
    bool started = false;
    for (int r = 2; r <= GeoRow; ++r) {
        STATUS->SetCaption(r == GeoRow ? "..." : "Zeichne die Verbindungen");
        double x = 0;
        double y = 0;
        if (!HopDrawnAt(r, x, y))
            continue;
        if (started)
            canvas->LineTo(x, y);
        else
            canvas->MoveTo(x, y);
        started = true;
        DrawHopMarker(x, y);
    }
}

void TTracemap::DrawHopMarker(double x, double y) {
    constexpr int radius = 2;
    TCanvas* canvas = PAINT->Canvas();
    canvas->SetPenWidth(radius - 1);
    canvas->SetPenColor(clWhite);
    canvas->SetBrushColor(clRed);
    canvas->EllipseAt(x, y, radius);
    canvas->SetPenWidth(radius - 1);
    canvas->SetPenColor(clRed);
    canvas->SetBrushColor(clRed);
    PAINT->SetColor(clRed);
    canvas->SetBrushStyle(bsClear);
}

void TTracemap::SpeedButton1Click(TObject* /*Sender*/) {
    TCanvas* canvas = PAINT->Canvas();
    canvas->SetBrushStyle(bsClear);
    canvas->SetPenColor(clRed);
    canvas->SetBrushColor(clRed);
    canvas->MoveTo(305, 55);
    canvas->LineTo(20, (std::rand() % 100) + 23);
}
