// The tooltip of a hop's marker on the map: the hop's number and host, and its details.
#include "app/Tracemap.h"

#include <cmath>

namespace {

// How far from a marker's centre the pointer still points at it, in pixels of the box at
// any zoom.
constexpr double Reach = 4;

} // namespace

void TTracemap::PAINTGetHint(TObject* /*Sender*/, int X, int Y, std::string& HintText) {
    // The nearest marker in reach wins; of two at the same place, the later hop, whose
    // marker lies on top.
    int nearest = 0;
    double nearestDistance = Reach;
    for (const MapHop& hop : DrawnHops()) {
        const TPointF shown = PAINT->ShownAt(hop.X, hop.Y);
        const double distance = std::hypot(shown.X - X, shown.Y - Y);
        if (distance <= nearestDistance) {
            nearest = hop.Row;
            nearestDistance = distance;
        }
    }
    if (nearest == 0)
        return;
    const std::string address = SG->Cells(ColAddress, nearest);
    const std::string host = SG->Cells(ColHost, nearest);
    std::string title = "Hop " + std::to_string(nearest) + ": ";
    if (host.empty() || host == address)
        title += address;
    else
        title += host + " (" + address + ")";
    const std::string details = HopHint(nearest);
    HintText = details.empty() ? title : title + "\n" + details;
}
