// The tooltip of a hop's marker on the map: the hop's number and host, and its details.
#include "app/Tracemap.h"

#include "vcl/SysUtils.h"

#include <cmath>

namespace {

// How far from a marker's centre the pointer still points at it, in pixels.
constexpr double Reach = 4;
constexpr double PixelsPerDegree = 620.0 / 360.0;
const TFormatSettings CoordinateFormat{','};

// The map point of a row's position as the route drawing puts it; false for a row that is
// not drawn (no position, or one that does not read as two numbers).
bool MarkerPoint(const std::string& latitudeText, const std::string& longitudeText, double& x,
                 double& y) {
    if (latitudeText.empty() || longitudeText.empty())
        return false;
    double latitude = 0;
    double longitude = 0;
    try {
        latitude =
            StrToFloat(StringReplace(latitudeText, ".", ",", rfReplaceAll), CoordinateFormat);
        longitude =
            StrToFloat(StringReplace(longitudeText, ".", ",", rfReplaceAll), CoordinateFormat);
    } catch (const EConvertError&) {
        return false;
    }
    if (latitude == 0 && longitude == 0)
        return false;
    x = std::trunc((longitude + 180) * PixelsPerDegree);
    y = std::trunc((90 - latitude) * PixelsPerDegree);
    return true;
}

} // namespace

void TTracemap::PAINTGetHint(TObject* /*Sender*/, int X, int Y, std::string& HintText) {
    // The drawn hops: rows 2 up to the row being located. The nearest marker in reach wins;
    // of two at the same place, the later hop, whose marker lies on top.
    int nearest = 0;
    double nearestDistance = Reach;
    for (int r = 2; r <= GeoRow && r < SG->RowCount(); ++r) {
        double x = 0;
        double y = 0;
        if (!MarkerPoint(SG->Cells(4, r), SG->Cells(5, r), x, y))
            continue;
        const double distance = std::hypot(x - X, y - Y);
        if (distance <= nearestDistance) {
            nearest = r;
            nearestDistance = distance;
        }
    }
    if (nearest == 0)
        return;
    const std::string address = SG->Cells(1, nearest);
    const std::string host = SG->Cells(2, nearest);
    std::string title = "Hop " + std::to_string(nearest) + ": ";
    if (host.empty() || host == address)
        title += address;
    else
        title += host + " (" + address + ")";
    const std::string details = HopHint(nearest);
    HintText = details.empty() ? title : title + "\n" + details;
}
